/*
 * Reads the teacher's list of names and decides who enters the class. The list is loaded whole or
 * not at all: the first bad line gives a problem and an empty list. Roll then keys listed, taken
 * and expelled names by the same folded form, so another spelling of a name meets the same entry,
 * while callers get back one recorded spelling. A name admitted stays taken until leave or expel
 * is called with it.
 */
#include "aula/pupil_names.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "aula/json.h"
#include "aula/participants.h"
#include "console/cp437.h"
#include "resultados/pupil_name.h"
#include "sistema/numbers.h"
#include "sistema/quoted.h"

namespace aula {

namespace {

// Hints count changes in code points, so a letter of several UTF-8 bytes counts as one.
std::u32string code_points(std::string_view text) {
    std::u32string out;
    for (std::size_t at = 0; at < text.size();) out += console::next_code_point(text, at);
    return out;
}

constexpr std::size_t hint_distance = 2;  // letters typed wrong, left out or added
constexpr std::size_t most_hints = 3;

// How many letters apart two names are (Levenshtein's distance), or more than `most` when it is more.
std::size_t distance_within(const std::u32string& a, const std::u32string& b, std::size_t most) {
    // Each letter of difference in length costs at least one change, so names too unequal need no
    // table. The larger size goes first because the subtraction is unsigned.
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > most) return most + 1;
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // One row serves for the whole table: `diagonal` keeps the previous row's value at j - 1,
        // which row[j - 1] has already lost. "ana" against "anna" ends at 1, for the added letter.
        std::size_t diagonal = row[0];
        row[0] = i;
        std::size_t least = row[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
            least = std::min(least, row[j]);
        }
        // The least value of a row never falls in later rows, so the answer can no longer come
        // back within `most`.
        if (least > most) return most + 1;
    }
    return row[b.size()];
}

}  // namespace

std::string folded_name(std::string_view name) { return resultados::class_key(name); }

NameListFile read_name_list(const std::string& path) {
    const auto fault = [&path](const std::string& problem) {
        return NameListFile{{}, "la lista de alumnos «" + path + "» " + problem};
    };
    std::ifstream file(path, std::ios::binary);
    if (!file) return fault("no se puede leer");
    std::string bytes;
    // One byte over the limit is asked for, so that a file of exactly the limit passes and a
    // longer one is noticed without reading it all.
    bytes.resize(name_list_file_limit + 1);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > name_list_file_limit) return fault("pasa de 1 MiB");
    // Left in place, the byte order mark would become part of the first name or of the first
    // column's title.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);

    NameListFile read;
    // A name of the list at that line, checked as a typed name is: what is wrong with it, or nothing.
    const auto add = [&](std::string_view text, std::size_t line, MoodleIdentity identity) -> std::string {
        const resultados::NameCheck check = resultados::check_pupil_name(text);
        const std::string where = "tiene en la línea " + std::to_string(line) + " ";
        if (!check.ok) return where + "un nombre que no vale: " + sistema::after_colon(check.problem);
        if (read.list.names.size() == longest_name_list)
            return "tiene más de " + sistema::grouped(longest_name_list) + " nombres";
        // The folded name is the key, so two spellings of one name clash here, and the message
        // quotes the earlier one.
        if (const auto [before, added] = read.list.by_folded.emplace(folded_name(check.name), check.name);
            !added)
            return where + "un nombre que es el mismo que «" + before->second + "»: «" + check.name + "»";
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
            // Counted before blank lines are skipped, so that the number in a problem is the line
            // an editor shows.
            ++line;
            if (text.ends_with('\r')) text.remove_suffix(1);
            if (text.find_first_not_of(' ') == std::string_view::npos) continue;
            if (std::string problem = add(text, line, {}); !problem.empty()) return fault(problem);
        }
    }
    if (read.list.names.empty()) return fault("no tiene ningún nombre");
    return read;
}

Roll::Roll(std::optional<NameList> list) : list_(std::move(list)) {
    if (list_)
        for (const std::string& name : list_->names)
            listed_keys_.push_back(code_points(resultados::name_key(name)));
}

std::string Roll::not_listed(const std::string& name) const {
    const std::u32string typed = code_points(resultados::name_key(name));
    std::vector<std::pair<std::size_t, std::size_t>> near;  // distance, place in the list
    // The index ties each key to its name: listed_keys_ was filled in the order of list_->names,
    // which does not change afterwards.
    for (std::size_t i = 0; i < listed_keys_.size(); ++i)
        if (const std::size_t d = distance_within(typed, listed_keys_[i], hint_distance); d <= hint_distance)
            near.emplace_back(d, i);
    std::string refusal(name_not_listed);
    if (near.empty()) return refusal;
    // Nearest first, and at equal distance in the list's order, before the cut to most_hints.
    std::sort(near.begin(), near.end());
    near.resize(std::min(near.size(), most_hints));
    refusal += ". ¿Es ";
    for (std::size_t i = 0; i < near.size(); ++i) {
        // Three hints read "A, B o C", two "A o B".
        if (i > 0) refusal += i + 1 == near.size() ? " o " : ", ";
        refusal += sistema::quoted(list_->names[near[i].second]);
    }
    return refusal + "?";
}

Roll::Admission Roll::admit(std::string_view typed) {
    const resultados::NameCheck check = resultados::check_pupil_name(typed);
    if (!check.ok) return {{}, check.problem};
    std::string name = check.name;
    const std::string folded = folded_name(name);
    if (list_) {
        const auto listed = list_->by_folded.find(folded);
        if (listed == list_->by_folded.end()) return {name, not_listed(name)};
        name = listed->second;
    } else {
        // Without a list the first spelling stays even after its pupil leaves: "José Pérez" and
        // later "jose perez" are both recorded as "José Pérez".
        name = first_spelling_.try_emplace(folded, name).first->second;
    }
    if (expelled_.contains(folded)) return {name, std::string(name_expelled)};
    // Taking the name comes last, so a refusal leaves taken_ as it was; the insertion itself tells
    // whether somebody already holds it.
    if (!taken_.insert(folded).second) return {name, std::string(name_taken)};
    return {name, {}};
}

MoodleIdentity Roll::identity_of(const std::string& name) const {
    if (!list_) return {};
    const auto found = list_->identity.find(name);
    return found == list_->identity.end() ? MoodleIdentity{} : found->second;
}

void Roll::leave(const std::string& name) { taken_.erase(folded_name(name)); }

// The name is freed as well as barred, and admit looks at expelled_ first, so the pupil is told of
// the expulsion and not that the name is in use.
void Roll::expel(const std::string& name) {
    const std::string folded = folded_name(name);
    taken_.erase(folded);
    expelled_.insert(folded);
}

}  // namespace aula
