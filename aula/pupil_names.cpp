#include "aula/pupil_names.h"

#include <fstream>
#include <iterator>

#include "aula/json.h"
#include "aula/participants.h"
#include "resultados/pupil_name.h"

namespace aula {

// The store finds a pupil by the same key, so that a name the classroom takes for one is one there too.
std::string folded_name(std::string_view name) { return resultados::name_key(name); }

NameListFile read_name_list(const std::string& path) {
    const auto fault = [&path](const std::string& problem) {
        return NameListFile{{}, "la lista de alumnos «" + path + "» " + problem};
    };
    std::ifstream file(path, std::ios::binary);
    if (!file) return fault("no se puede leer");
    std::string bytes;
    bytes.resize(name_list_file_limit + 1);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > name_list_file_limit) return fault("pasa de 1 MiB");
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);

    NameListFile read;
    // A name of the list at that line, checked as a typed name is: what is wrong with it, or nothing.
    const auto add = [&](std::string_view text, std::size_t line, MoodleIdentity identity) -> std::string {
        const resultados::NameCheck check = resultados::check_pupil_name(text);
        const std::string where = "tiene en la línea " + std::to_string(line) + " ";
        if (!check.ok) return where + "un nombre que no vale: " + check.problem;
        if (read.list.names.size() == longest_name_list)
            return "tiene más de " + std::to_string(longest_name_list) + " nombres";
        if (!read.list.by_folded.emplace(folded_name(check.name), check.name).second)
            return where + "un nombre repetido: «" + check.name + "»";
        read.list.names.push_back(check.name);
        if (!identity.email.empty() || !identity.id_number.empty())
            read.list.identity.emplace(check.name, std::move(identity));
        return {};
    };
    if (const Participants moodle = read_participants(bytes); moodle.recognised) {
        if (!moodle.problem.empty()) return fault(moodle.problem);
        for (const Participant& p : moodle.people)
            if (std::string problem = add(p.name, p.line, {p.email, p.id_number}); !problem.empty())
                return fault(problem);
    } else {
        std::size_t line = 0;
        for (std::size_t at = 0; at < bytes.size();) {
            std::size_t end = bytes.find('\n', at);
            if (end == std::string::npos) end = bytes.size();
            std::string_view text(bytes.data() + at, end - at);
            at = end + 1;
            ++line;
            if (text.ends_with('\r')) text.remove_suffix(1);
            if (text.find_first_not_of(' ') == std::string_view::npos) continue;
            if (std::string problem = add(text, line, {}); !problem.empty()) return fault(problem);
        }
    }
    if (read.list.names.empty()) return fault("no tiene ningún nombre");
    return read;
}

std::string name_list_json(const NameList& list) {
    std::string out = "[";
    for (const std::string& name : list.names) {
        if (out.size() > 1) out += ',';
        append_json(out, name);
    }
    return out + "]";
}

Roll::Admission Roll::admit(std::string_view typed) {
    const resultados::NameCheck check = resultados::check_pupil_name(typed);
    if (!check.ok) return {{}, check.problem};
    std::string name = check.name;
    const std::string folded = folded_name(name);
    if (list_) {
        const auto listed = list_->by_folded.find(folded);
        if (listed == list_->by_folded.end()) return {name, std::string(name_not_listed)};
        name = listed->second;
    }
    if (expelled_.contains(folded)) return {name, std::string(name_expelled)};
    if (!taken_.insert(folded).second) return {name, std::string(name_taken)};
    return {name, {}};
}

MoodleIdentity Roll::identity_of(const std::string& name) const {
    if (!list_) return {};
    const auto found = list_->identity.find(name);
    return found == list_->identity.end() ? MoodleIdentity{} : found->second;
}

void Roll::leave(const std::string& name) { taken_.erase(folded_name(name)); }

void Roll::expel(const std::string& name) {
    const std::string folded = folded_name(name);
    taken_.erase(folded);
    expelled_.insert(folded);
}

}  // namespace aula
