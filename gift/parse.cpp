#include "gift/parse.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "console/cp437.h"

namespace gift {
namespace {

constexpr std::string_view only_multiple_choice =
    "solo se admiten preguntas de opción múltiple: una respuesta correcta «=» y de una a cuatro "
    "incorrectas «~»";

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }
bool is_blank(char byte) { return byte == ' ' || byte == '\t'; }
bool is_space(char byte) { return is_blank(byte) || byte == '\n'; }
// The length of a blank at text[i], counting the no-break and thin spaces an editor puts in; 0 if none.
std::size_t blank_length(std::string_view text, std::size_t i) {
    if (is_space(text[i])) return 1;
    if (text.compare(i, 2, "\u00A0") == 0) return 2;
    for (std::string_view space : {"\u2007", "\u2009", "\u202F"})
        if (text.compare(i, 3, space) == 0) return 3;
    return 0;
}

std::string quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

// At most about twenty characters of a text for a message, never cut inside a character.
std::string shortened(std::string_view text) {
    if (text.size() <= 24) return std::string(text);
    std::size_t end = 20;
    while (end > 0 && is_continuation(text[end])) --end;
    return std::string(text.substr(0, end)) + "...";
}

struct Entity {
    std::string_view name;
    char32_t code_point;
};

// The entities an HTML editor writes for Spanish text and its punctuation.
constexpr std::array<Entity, 52> entities = {{
    {"amp", U'&'},         {"lt", U'<'},          {"gt", U'>'},          {"quot", U'"'},
    {"apos", U'\''},       {"nbsp", U'\u00A0'},   {"aacute", U'\u00E1'}, {"eacute", U'\u00E9'},
    {"iacute", U'\u00ED'}, {"oacute", U'\u00F3'}, {"uacute", U'\u00FA'}, {"Aacute", U'\u00C1'},
    {"Eacute", U'\u00C9'}, {"Iacute", U'\u00CD'}, {"Oacute", U'\u00D3'}, {"Uacute", U'\u00DA'},
    {"agrave", U'\u00E0'}, {"egrave", U'\u00E8'}, {"igrave", U'\u00EC'}, {"ograve", U'\u00F2'},
    {"ugrave", U'\u00F9'}, {"Agrave", U'\u00C0'}, {"Egrave", U'\u00C8'}, {"ntilde", U'\u00F1'},
    {"Ntilde", U'\u00D1'}, {"uuml", U'\u00FC'},   {"Uuml", U'\u00DC'},   {"iuml", U'\u00EF'},
    {"ccedil", U'\u00E7'}, {"Ccedil", U'\u00C7'}, {"iexcl", U'\u00A1'},  {"iquest", U'\u00BF'},
    {"laquo", U'\u00AB'},  {"raquo", U'\u00BB'},  {"ordf", U'\u00AA'},   {"ordm", U'\u00BA'},
    {"deg", U'\u00B0'},    {"middot", U'\u00B7'}, {"plusmn", U'\u00B1'}, {"sup2", U'\u00B2'},
    {"frac12", U'\u00BD'}, {"frac14", U'\u00BC'}, {"hellip", U'\u2026'}, {"ndash", U'\u2013'},
    {"mdash", U'\u2014'},  {"lsquo", U'\u2018'},  {"rsquo", U'\u2019'},  {"ldquo", U'\u201C'},
    {"rdquo", U'\u201D'},  {"euro", U'\u20AC'},   {"times", U'\u00D7'},  {"divide", U'\u00F7'},
}};

constexpr std::array<std::string_view, 5> plain_text_elements = {"p", "br", "strong", "em", "span"};

enum class Format { plain, html };

// A question block: its lines joined with '\n', each byte with its place.
class QuestionReader {
  public:
    QuestionReader(const Text& block, Diagnostics& diagnostics) : b_(block), d_(diagnostics) {}

    std::optional<ParsedQuestion> read();

  private:
    char at(std::size_t i) const { return b_.bytes[i]; }
    Place place(std::size_t i) const { return b_.places[i < b_.size() ? i : b_.size() - 1]; }
    std::size_t skip_spaces(std::size_t i, std::size_t end) const {
        while (i < end && is_space(at(i))) ++i;
        return i;
    }
    // The first unescaped occurrence of a text in [from, end), or end.
    std::size_t find(std::size_t from, std::size_t end, std::string_view what) const {
        for (std::size_t i = from; i < end; ++i) {
            if (at(i) == '\\') {
                ++i;
                continue;
            }
            if (b_.bytes.compare(i, what.size(), what) == 0 && i + what.size() <= end) return i;
        }
        return end;
    }
    std::vector<Text> decode(std::size_t from, std::size_t end, bool statement);
    bool read_answers(std::size_t open, std::size_t close, ParsedQuestion& question);

    const Text& b_;
    Diagnostics& d_;
    Format format_ = Format::plain;
    bool undecodable_ = false;  // a fault already reported in a text, which then reads short
};

std::optional<ParsedQuestion> QuestionReader::read() {
    const std::size_t end = b_.size();
    std::size_t i = skip_spaces(0, end);
    ParsedQuestion question;
    question.start = place(i);
    if (b_.bytes.compare(i, 2, "::") == 0) {
        const std::size_t close = find(i + 2, end, "::");
        if (close == end) {
            d_.error(place(i), "el título que empieza aquí no se cierra con «::»: ciérrelo o quítelo");
            return std::nullopt;
        }
        i = skip_spaces(close + 2, end);
    }
    for (std::string_view tag : {"[plain]", "[markdown]", "[moodle]", "[html]"}) {
        if (b_.bytes.compare(i, tag.size(), tag) != 0) continue;
        if (tag == "[html]") format_ = Format::html;
        i += tag.size();
        break;
    }
    const std::size_t open = find(i, end, "{");
    if (open == end) {
        d_.error(question.start, "falta la «{» que abre las respuestas de esta pregunta");
        return std::nullopt;
    }
    const std::size_t close = find(open + 1, end, "}");
    if (close == end) {
        d_.error(place(open), "falta la «}» que cierra estas respuestas");
        return std::nullopt;
    }
    const std::size_t after = skip_spaces(close + 1, end);
    bool ok = true;
    if (after < end) {
        d_.error(place(after),
                 "hay texto después de la «}» que cierra las respuestas: si es otra pregunta, sepárela con "
                 "una línea en blanco; las preguntas con el hueco en medio del enunciado no se admiten");
        ok = false;
    }
    question.statement = decode(i, open, true);
    bool empty = true;
    for (const Text& row : question.statement) empty = empty && row.empty();
    if (empty && !undecodable_) {
        d_.error(place(open), "la pregunta no tiene enunciado: escríbalo antes de la «{»");
        ok = false;
    }
    ok = !undecodable_ && ok;
    ok = read_answers(open, close, question) && ok;
    if (!ok) return std::nullopt;
    return question;
}

std::vector<Text> QuestionReader::decode(std::size_t from, std::size_t end, bool statement) {
    std::vector<Text> rows(1);
    bool pending_space = false;
    bool break_reported = false;
    auto emit = [&](char byte, Place where) {
        if (pending_space && !rows.back().empty()) rows.back().append(' ', where);
        pending_space = false;
        rows.back().append(byte, where);
    };
    auto break_row = [&](Place where) {
        pending_space = false;
        if (statement) {
            rows.emplace_back();
        } else if (!break_reported) {
            d_.error(where, "un salto de línea solo vale en el enunciado: quítelo de esta respuesta");
            break_reported = true;
            undecodable_ = true;
        }
    };
    bool emitted = false;
    for (std::size_t i = from; i < end;) {
        const char c = at(i);
        const Place here = place(i);
        if (c == '\\' && i + 1 < end && (is_escapable(at(i + 1)) || at(i + 1) == 'n')) {
            if (at(i + 1) == 'n') {
                break_row(here);
            } else {
                emit(at(i + 1), here);
            }
            emitted = true;
            i += 2;
        } else if (const std::size_t blank = blank_length(b_.bytes, i); blank > 0 && i + blank <= end) {
            pending_space = true;
            i += blank;
        } else if (format_ == Format::html && c == '<') {
            const std::size_t close = find(i + 1, end, ">");
            if (close == end) {
                d_.error(here, "la etiqueta HTML que empieza aquí no se cierra con «>»");
                undecodable_ = true;
                return rows;
            }
            std::size_t n = i + 1;
            const bool closing = n < close && at(n) == '/';
            if (closing) ++n;
            std::string name;
            while (n < close && std::isalnum(static_cast<unsigned char>(at(n)))) {
                name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(at(n)))));
                ++n;
            }
            bool known = false;
            for (std::string_view element : plain_text_elements) known = known || name == element;
            if (!known) {
                const std::string shown =
                    name.empty() ? shortened(b_.bytes.substr(i, close + 1 - i)) : "<" + name + ">";
                d_.error(here, "el elemento HTML " + quoted(shown) +
                                   " no se puede mostrar en un terminal de texto: quítelo y deje solo texto");
                undecodable_ = true;
                return rows;
            }
            if (name == "br" || (name == "p" && !closing && emitted)) break_row(here);
            if (name == "p" && closing) pending_space = true;
            i = close + 1;
        } else if (format_ == Format::html && c == '&') {
            std::size_t semicolon = i + 1;
            if (semicolon < end && at(semicolon) == '#') ++semicolon;  // a numbered entity
            while (semicolon < end && semicolon < i + 12 &&
                   std::isalnum(static_cast<unsigned char>(at(semicolon))))
                ++semicolon;
            if (semicolon >= end || at(semicolon) != ';' || semicolon == i + 1) {
                emit('&', here);
                emitted = true;
                ++i;
                continue;
            }
            const std::string name = b_.bytes.substr(i + 1, semicolon - i - 1);
            std::optional<char32_t> code_point;
            if (name[0] == '#') {
                const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
                const std::string digits = name.substr(hex ? 2 : 1);
                std::uint32_t value = 0;
                bool valid = !digits.empty() && digits.size() <= 8;
                for (char digit : digits) {
                    const auto u = static_cast<unsigned char>(digit);
                    if (std::isdigit(u)) {
                        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit - '0');
                    } else if (hex && std::isxdigit(u)) {
                        value = value * 16 + static_cast<std::uint32_t>(std::tolower(u) - 'a' + 10);
                    } else {
                        valid = false;
                    }
                }
                if (valid && value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
                    code_point = value;
            } else {
                for (const Entity& entity : entities)
                    if (entity.name == name) code_point = entity.code_point;
            }
            if (!code_point) {
                d_.error(here, "la entidad HTML " + quoted("&" + name + ";") +
                                   " no se conoce: escriba el carácter mismo");
                undecodable_ = true;
                return rows;
            }
            if (*code_point == U'\u00A0') {
                pending_space = true;
            } else {
                if (pending_space && !rows.back().empty()) rows.back().append(' ', here);
                pending_space = false;
                char bytes[4];
                const int count = console::utf8_encode(*code_point, bytes);
                emit(bytes[0], here);
                for (int k = 1; k < count; ++k) rows.back().append(bytes[k], here);
                emitted = true;
            }
            i = semicolon + 1;
        } else {
            emit(c, here);
            emitted = true;
            for (++i; i < end && is_continuation(at(i)); ++i) rows.back().append(at(i), here);
        }
    }
    return rows;
}

bool QuestionReader::read_answers(std::size_t open, std::size_t close, ParsedQuestion& question) {
    const std::size_t first = skip_spaces(open + 1, close);
    const Place brace = place(open);
    auto refuse = [&](std::string_view kind) {
        d_.error(brace, std::string(kind) + ": " + std::string(only_multiple_choice));
        return false;
    };
    if (first == close) return refuse("pregunta de tipo ensayo («{}»)");
    if (at(first) == '#') return refuse("pregunta numérica («{#»)");
    std::size_t word_end = first;
    std::string word;
    while (word_end < close && std::isalpha(static_cast<unsigned char>(at(word_end))))
        word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(at(word_end++)))));
    if ((word == "T" || word == "F" || word == "TRUE" || word == "FALSE") &&
        (word_end == close || is_space(at(word_end)) || at(word_end) == '#'))
        return refuse("pregunta de verdadero o falso («{T}» o «{F}»)");
    if (at(first) != '=' && at(first) != '~') {
        d_.error(place(first), "cada respuesta empieza por «=» (la correcta) o por «~» (una incorrecta)");
        return false;
    }

    struct Answer {
        std::size_t marker, text_end, end;
    };
    std::vector<Answer> answers;
    for (std::size_t i = first; i < close;) {
        std::size_t next = i + 1;
        while (next < close && at(next) != '=' && at(next) != '~') next += at(next) == '\\' ? 2 : 1;
        next = std::min(next, close);
        answers.push_back({i, find(i + 1, next, "#"), next});
        i = next;
    }
    int rights = 0, wrongs = 0;
    std::size_t second_right = close;
    bool weighted = false, matching = false;
    for (const Answer& answer : answers) {
        if (at(answer.marker) == '=') {
            if (++rights == 2) second_right = answer.marker;
        } else {
            ++wrongs;
        }
        weighted = weighted || (answer.marker + 1 < close && at(answer.marker + 1) == '%');
        matching = matching || find(answer.marker + 1, answer.text_end, "->") != answer.text_end;
    }
    if (weighted) {
        d_.error(brace,
                 "respuestas con peso («~%50%»): " + std::string(only_multiple_choice) + ", sin porcentajes");
        return false;
    }
    if (wrongs == 0 && matching) return refuse("pregunta de emparejar («->»)");
    if (wrongs == 0) return refuse("pregunta de respuesta corta (sin respuestas incorrectas «~»)");
    bool ok = true;
    if (rights == 0) {
        d_.error(brace, "ninguna respuesta es la correcta: marque la correcta con «=» en lugar de «~»");
        ok = false;
    }
    if (rights > 1) {
        d_.error(place(second_right), "hay " + std::to_string(rights) +
                                          " respuestas correctas «=» y solo puede haber una: marque las "
                                          "demás con «~»");
        ok = false;
    }
    if (answers.size() > max_options) {
        const std::size_t extra = answers.size() - max_options;
        d_.error(place(answers[max_options].marker),
                 "hay " + std::to_string(answers.size()) + " respuestas y caben " +
                     std::to_string(max_options) + ": sobra" +
                     (extra == 1 ? " 1" : "n " + std::to_string(extra)) + "; quite alguna incorrecta");
        ok = false;
    }
    for (const Answer& answer : answers) {
        undecodable_ = false;
        std::vector<Text> rows = decode(answer.marker + 1, answer.text_end, false);
        if (undecodable_) ok = false;
        if (rows.front().empty() && !undecodable_) {
            d_.error(place(answer.marker), "respuesta vacía: escriba su texto después de " +
                                               quoted(std::string(1, at(answer.marker))));
            ok = false;
        }
        if (at(answer.marker) == '=') question.right = static_cast<int>(question.options.size());
        question.options.push_back(std::move(rows.front()));
    }
    return ok;
}

struct Line {
    std::size_t begin, end;
    int number;
};

std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    int number = 1;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back({begin, i, number++});
        if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
        begin = i + 1;
    }
    return lines;
}

// A line's bytes from a byte on, each with its place (columns count characters).
void append_line(Text& text, std::string_view source, const Line& line, std::size_t from) {
    int column = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
        if (!is_continuation(source[i])) ++column;
        if (i >= from) text.append(source[i], {line.number, column});
    }
}

std::size_t first_nonblank(std::string_view text, const Line& line) {
    std::size_t i = line.begin;
    while (i < line.end && is_blank(text[i])) ++i;
    return i;
}

// Trims and collapses the blanks of a name.
Text tidy_name(const Text& raw) {
    Text name;
    bool pending = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (const std::size_t blank = blank_length(raw.bytes, i); blank > 0) {
            pending = true;
            i += blank - 1;
            continue;
        }
        if (pending && !name.empty()) name.append(' ', raw.places[i]);
        pending = false;
        name.append(raw.bytes[i], raw.places[i]);
    }
    return name;
}

class BankBuilder {
  public:
    explicit BankBuilder(Diagnostics& diagnostics) : d_(diagnostics) {}

    void category_line(const Text& path, Place where) {
        current_.reset();
        seen_category_ = true;
        std::vector<Text> parts(1);
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path.bytes[i] == '/' && i + 1 < path.size() && path.bytes[i + 1] == '/') {
                parts.back().append('/', path.places[i++]);
            } else if (path.bytes[i] == '/') {
                parts.emplace_back();
            } else {
                parts.back().append(path.bytes[i], path.places[i]);
            }
        }
        for (Text& part : parts) part = tidy_name(part);
        // Moodle's context ("$course$") and its hidden root category ("top") name no category of ours.
        auto is_context = [](const Text& part) {
            return part.size() > 1 && part.bytes.front() == '$' && part.bytes.back() == '$';
        };
        if (parts.size() > 1 && is_context(parts.front())) parts.erase(parts.begin());
        if (parts.size() > 1 && parts.front().bytes == "top") parts.erase(parts.begin());
        const Text shown = tidy_name(path);
        if (parts.size() < 2) {
            d_.error(where, "la categoría " + quoted(shown.bytes) +
                                " no dice el tema: escriba «$CATEGORY: Categoría/Tema» (Moodle escribe "
                                "«$course$/top/Categoría/Tema»)");
            return;
        }
        const Text& category = parts[parts.size() - 2];
        const Text& topic = parts.back();
        for (const Text* name : {&category, &topic}) {
            if (name->empty()) {
                d_.error(where, "falta el nombre de la categoría o del tema en " + quoted(shown.bytes));
                return;
            }
            if (name->bytes.front() == '/' || name->bytes.back() == '/') {
                d_.error(name->places.front(),
                         "el nombre " + quoted(name->bytes) + " no puede empezar ni acabar en «/»");
                return;
            }
        }
        current_ = {category, topic};
    }

    void question(ParsedQuestion question) {
        if (!current_) {
            if (!seen_category_)
                d_.error(question.start,
                         "esta pregunta no tiene categoría ni tema: ponga antes una línea «$CATEGORY: "
                         "Categoría/Tema»");
            seen_category_ = true;
            return;
        }
        // Looked up by name: a file may name a great many categories before the counts are checked.
        const auto [c, new_category] =
            category_index_.try_emplace(current_->first.bytes, bank_.categories.size());
        if (new_category)
            bank_.categories.push_back(ParsedCategory{current_->first, current_->first.bytes, {}});
        ParsedCategory& category = bank_.categories[c->second];
        const auto [t, new_topic] =
            topic_index_.try_emplace({c->second, current_->second.bytes}, category.topics.size());
        if (new_topic) category.topics.push_back(ParsedTopic{current_->second, current_->second.bytes, {}});
        ParsedTopic* topic = &category.topics[t->second];
        topic->questions.push_back(std::move(question));
    }

    ParsedBank take() { return std::move(bank_); }

  private:
    Diagnostics& d_;
    ParsedBank bank_;
    std::optional<std::pair<Text, Text>> current_;
    std::map<std::string, std::size_t> category_index_;
    std::map<std::pair<std::size_t, std::string>, std::size_t> topic_index_;
    bool seen_category_ = false;
};

}  // namespace

ParsedBank parse(std::string_view utf8, Diagnostics& diagnostics) {
    BankBuilder builder(diagnostics);
    Text block;
    auto finish_block = [&] {
        if (block.empty()) return;
        if (auto question = QuestionReader(block, diagnostics).read()) builder.question(std::move(*question));
        block = Text();
    };
    constexpr std::string_view category_tag = "$CATEGORY:";
    for (const Line& line : split_lines(utf8)) {
        const std::size_t start = first_nonblank(utf8, line);
        const std::string_view rest = utf8.substr(start, line.end - start);
        if (rest.empty()) {
            finish_block();
        } else if (rest.starts_with("//")) {
            continue;
        } else if (rest.starts_with(category_tag)) {
            finish_block();
            Text path;
            append_line(path, utf8, line, start + category_tag.size());
            int column = 1;
            for (std::size_t i = line.begin; i < start; ++i) column += is_continuation(utf8[i]) ? 0 : 1;
            builder.category_line(path, {line.number, column});
        } else {
            if (!block.empty()) block.append('\n', {line.number, 1});
            append_line(block, utf8, line, line.begin);
        }
    }
    finish_block();
    return builder.take();
}

}  // namespace gift
