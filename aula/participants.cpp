#include "aula/participants.h"

#include <algorithm>
#include <optional>

namespace aula {
namespace {

constexpr std::size_t most_fields = 200;
constexpr std::size_t longest_identifier = 254;  // an e-mail address's longest

// The names Moodle gives its columns, in Spanish and in English, lowercase.
enum Column { first_name, last_name, email, id_number, columns };
const std::vector<std::string_view> names_of[columns] = {
    {"nombre", "first name"},
    {"apellido(s)", "apellidos", "last name", "surname"},
    {"dirección de correo", "dirección de correo electrónico", "correo electrónico", "email address",
     "email"},
    {"número de id", "numero de id", "id number"},
};

std::string lowercase_trimmed(std::string_view text) {
    const std::size_t from = text.find_first_not_of(" \t");
    if (from == std::string_view::npos) return "";
    text = text.substr(from, text.find_last_not_of(" \t") - from + 1);
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

std::string trimmed(std::string_view text) {
    const std::size_t from = text.find_first_not_of(" \t");
    if (from == std::string_view::npos) return "";
    return std::string(text.substr(from, text.find_last_not_of(" \t") - from + 1));
}

// Fields split at the separator, quotes undone (RFC 4180: "" in quotes is a quote, and a quoted field may
// hold the separator or a line break), one row at a time.
class Rows {
  public:
    Rows(std::string_view bytes, char separator) : bytes_(bytes), separator_(separator) {}
    // The next row, or nothing at the end; `problem` says why a row is broken.
    std::optional<std::vector<std::string>> next(std::string& problem) {
        if (at_ >= bytes_.size()) return std::nullopt;
        start_line_ = line_;
        std::vector<std::string> fields(1);
        bool quoted = false;
        while (at_ < bytes_.size()) {
            const char c = bytes_[at_++];
            if (quoted) {
                if (c == '"' && at_ < bytes_.size() && bytes_[at_] == '"') {
                    fields.back() += '"';
                    ++at_;
                } else if (c == '"') {
                    quoted = false;
                } else {
                    line_ += c == '\n';
                    fields.back() += c;
                }
            } else if (c == '"' && fields.back().empty()) {
                quoted = true;
            } else if (c == separator_) {
                if (fields.size() == most_fields) {
                    problem = "tiene en la línea " + std::to_string(start_line_) + " más de " +
                              std::to_string(most_fields) + " columnas";
                    return std::nullopt;
                }
                fields.emplace_back();
            } else if (c == '\n') {
                ++line_;
                break;
            } else if (c != '\r') {
                fields.back() += c;
            }
        }
        if (quoted) {
            problem = "tiene en la línea " + std::to_string(start_line_) + " unas comillas sin cerrar";
            return std::nullopt;
        }
        return fields;
    }
    std::size_t line() const { return start_line_; }

  private:
    std::string_view bytes_;
    char separator_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
    std::size_t start_line_ = 1;
};

// Where each of Moodle's columns is in the header, or nothing when the header is not Moodle's: it needs a
// first name column and a surname column.
std::optional<std::vector<std::size_t>> header_places(const std::vector<std::string>& header) {
    std::vector<std::size_t> places(columns, header.size());
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string name = lowercase_trimmed(header[i]);
        for (int c = 0; c < columns; ++c)
            if (places[c] == header.size() &&
                std::find(names_of[c].begin(), names_of[c].end(), name) != names_of[c].end())
                places[c] = i;
    }
    if (places[first_name] == header.size() || places[last_name] == header.size()) return std::nullopt;
    return places;
}

// The separator the header uses: the one of the two it holds more of, outside quotes.
char separator_of(std::string_view bytes) {
    const std::string_view first = bytes.substr(0, bytes.find('\n'));
    std::size_t commas = 0, semicolons = 0;
    bool quoted = false;
    for (const char c : first) {
        quoted ^= c == '"';
        if (quoted) continue;
        commas += c == ',';
        semicolons += c == ';';
    }
    return semicolons > commas ? ';' : ',';
}

// An e-mail address or an ID number as Moodle matches it: printable, on one line, not too long.
bool fair_identifier(const std::string& text) {
    return text.size() <= longest_identifier && std::none_of(text.begin(), text.end(), [](char c) {
               return static_cast<unsigned char>(c) < 0x20;
           });
}

}  // namespace

Participants read_participants(std::string_view bytes) {
    const char separator = separator_of(bytes);
    Rows rows(bytes, separator);
    std::string problem;
    const std::optional<std::vector<std::string>> header = rows.next(problem);
    const std::optional<std::vector<std::size_t>> places = header ? header_places(*header) : std::nullopt;
    if (!places) return {};
    Participants read{true, {}, {}};
    const auto field = [&](const std::vector<std::string>& row, Column c) {
        return (*places)[c] < row.size() ? trimmed(row[(*places)[c]]) : std::string();
    };
    while (const std::optional<std::vector<std::string>> row = rows.next(problem)) {
        const std::string name = trimmed(field(*row, first_name) + " " + field(*row, last_name));
        if (name.empty()) continue;
        Participant p{name, field(*row, email), field(*row, id_number), rows.line()};
        if (!fair_identifier(p.email) || !fair_identifier(p.id_number)) {
            read.problem = "tiene en la línea " + std::to_string(p.line) +
                           " una dirección de correo o un número de ID que no vale";
            return read;
        }
        read.people.push_back(std::move(p));
    }
    read.problem = problem;
    return read;
}

}  // namespace aula
