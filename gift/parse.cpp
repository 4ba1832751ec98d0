/*
 * Reads a GIFT file into categories, topics and questions. parse() walks the lines and gathers a
 * question block until a blank line, a category line or the end of the file; QuestionReader then
 * turns the block into a question, reports an error, or leaves it out with a reason. BankBuilder
 * files each question under the category path in force, and its take() lays out categories and
 * topics once the last line is read, because only then is it known which paths have others below
 * them. Each byte keeps its line and column all the way, so messages can point into the file.
 */
#include "gift/parse.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

#include "gift/markup.h"
#include "sistema/quoted.h"

namespace gift {
namespace {

bool is_blank(char byte) { return byte == ' ' || byte == '\t'; }
bool is_space(char byte) { return is_blank(byte) || byte == '\n'; }

using sistema::quoted;

// What stands where a missing-word question has its gap, as Moodle shows it.
constexpr std::string_view gap = "_____";

struct Weight {
    double percent;
    std::size_t end;  // of the weight and the blanks after it
};

// "%50%", "%-33.33333%", "%100%" at bytes[i]: a number from -100 to 100 between two signs.
std::optional<Weight> weight_at(std::string_view bytes, std::size_t i, std::size_t end) {
    // The number is gathered without its point, and scale remembers how far to shift it back:
    // "%33.5%" gives value 335 and scale 10, hence 33.5. A second point ends the loop and fails
    // the check for the closing sign.
    if (i >= end || bytes[i] != '%') return std::nullopt;
    std::size_t n = i + 1;
    const bool negative = n < end && bytes[n] == '-';
    if (negative) ++n;
    double value = 0, scale = 0;
    bool digits = false;
    for (; n < end && (std::isdigit(static_cast<unsigned char>(bytes[n])) || (bytes[n] == '.' && scale == 0));
         ++n) {
        if (bytes[n] == '.') {
            scale = 1;
            continue;
        }
        digits = true;
        scale *= 10;
        value = value * 10 + (bytes[n] - '0');
        // Bounds the length of the number, so a long run of digits is refused early.
        if (n - i > 12) return std::nullopt;
    }
    if (scale > 0) value /= scale;
    // "%%" and "%.%" have no digit and are no weight. The limit is tested before the sign is
    // applied, so it holds on both sides of zero.
    if (!digits || n >= end || bytes[n] != '%' || value > 100) return std::nullopt;
    return Weight{negative ? -value : value, n + 1};
}

// One answer between the braces: where its mark is, what its text is and how it is written.
struct Answer {
    // Offsets into the block's bytes. The text is [text, text_end), without the mark, the weight,
    // the format tag or the feedback.
    std::size_t marker = 0, weight_at = 0, text = 0, text_end = 0;
    Format format = Format::automatic;
    std::optional<double> weight;

    // A weight overrules the mark: "~%100%" is fully right and "=%50%" is not, while a bare "=" is
    // and a bare "~" is not.
    bool fully_right(char mark) const { return weight ? *weight == 100 : mark == '='; }
    bool partial() const { return weight && *weight > 0 && *weight < 100; }
};

// Moodle's line before each question it exports: "// question: 1234  name: Pax Romana".
struct MoodleComment {
    std::string number, name;
};

std::optional<MoodleComment> moodle_comment(std::string_view line) {
    constexpr std::string_view head = "// question:";
    if (!line.starts_with(head)) return std::nullopt;
    line.remove_prefix(head.size());
    while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    std::size_t digits = 0;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    // A line without a number, or with one of more than twelve digits, is taken for an ordinary
    // comment.
    if (digits == 0 || digits > 12) return std::nullopt;
    MoodleComment comment{std::string(line.substr(0, digits)), {}};
    line.remove_prefix(digits);
    while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    // The name keeps the blanks after the colon; readable() drops them when a message needs it.
    if (line.starts_with("name:")) comment.name = line.substr(5);
    return comment;
}

constexpr std::size_t name_characters = 40;

// A raw text of the file as a message names it: escapes, tags and runs of blanks taken out, and cut.
std::string readable(std::string_view raw) {
    std::string out;
    bool tag = false, blank = false;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        // All bytes up to the ">" are skipped, and the tag then counts as one blank, unless
        // nothing has been written yet.
        if (tag || c == '<') {
            tag = c != '>';
            blank = blank || !out.empty();  // "<p>Uno</p><p>Dos</p>" reads as two words
            continue;
        }
        // An escaped "n" reads as a space and any other escaped character as itself. The index
        // moves onto the second byte, so it is not read twice.
        if (c == '\\' && i + 1 < raw.size()) c = raw[++i] == 'n' ? ' ' : raw[i];
        if (is_space(c) || c == '\r') {
            blank = !out.empty();
            continue;
        }
        // The cut is made only at the first byte of a character, so none is split. A pending blank
        // counts too: with 39 characters written, a blank and a letter would make 41, so the text
        // ends there.
        if (!is_continuation(c) && characters + (blank ? 1 : 0) >= name_characters) return out + "…";
        if (blank) {
            out += ' ';
            ++characters;
        }
        blank = false;
        characters += is_continuation(c) ? 0 : 1;
        out += c;
    }
    return out;
}

// As Moodle names a question: its title, else the name its export wrote, else the start of its statement;
// and its number in Moodle's bank.
std::string question_name(std::string_view title, const std::optional<MoodleComment>& comment,
                          std::string_view statement) {
    std::string name = readable(title);
    // The title is judged after cleaning, so one made only of tags or blanks falls through to the
    // next source.
    if (name.empty() && comment) name = readable(comment->name);
    if (name.empty()) name = readable(statement);
    std::string phrase = name.empty() ? "una pregunta sin enunciado" : quoted(name);
    // A number of "0" is not shown.
    if (comment && comment->number != "0") phrase += " (pregunta " + comment->number + ")";
    return phrase;
}

// What keeps a question out, and where it is.
struct Reason {
    Place at;
    std::string what;
};

// A question block: its lines joined with '\n', each byte with its place.
class QuestionReader {
  public:
    // Only references are kept: the block and the comment must outlive the reader, and title_ is a
    // view into the block.
    QuestionReader(const Text& block, const std::optional<MoodleComment>& comment, Diagnostics& diagnostics)
        : b_(block), comment_(comment), d_(diagnostics) {}

    // The question, or nothing: it is broken (an error) or cannot be played here (left out, a warning).
    std::optional<ParsedQuestion> read();

  private:
    char at(std::size_t i) const { return b_.bytes[i]; }
    // A position at or past the end gives the place of the last byte. The block must not be empty,
    // which parse() sees to.
    Place place(std::size_t i) const { return b_.places[i < b_.size() ? i : b_.size() - 1]; }
    std::size_t skip_spaces(std::size_t i, std::size_t end) const {
        while (i < end && is_space(at(i))) ++i;
        return i;
    }
    std::size_t find(std::size_t from, std::size_t end, std::string_view what) const {
        return find_unescaped(b_.bytes, from, end, what);
    }
    std::optional<std::size_t> statement_start();
    std::optional<bool> true_or_false(std::size_t first, std::size_t end) const;
    std::vector<Answer> split_answers(std::size_t first, std::size_t end) const;
    std::optional<Reason> unplayable(const std::vector<Answer>& answers) const;
    std::optional<std::vector<Text>> statement(std::size_t from, std::size_t open, std::size_t close);
    bool read_options(const std::vector<Answer>& answers, ParsedQuestion& question);
    // Returns nullopt so that a caller can write "return leave_out(...)" whatever optional it
    // returns. It uses name_, so read() sets the name before the first call.
    std::nullopt_t leave_out(Place at, const std::string& what) {
        d_.leave_out(at, name_, what);
        return std::nullopt;
    }
    // Only the first finding is kept, so a question is left out with one message, even if several
    // of its texts have something the screen cannot show.
    void note_unshowable(const Decoded& text) {
        if (!unshowable_.empty() || text.unshowable.empty()) return;
        unshowable_ = text.unshowable;
        unshowable_at_ = text.unshowable_at;
    }

    const Text& b_;
    const std::optional<MoodleComment>& comment_;
    Diagnostics& d_;
    Place start_;
    std::string_view title_;
    std::string name_;
    Format format_ = Format::automatic;
    std::string unshowable_;  // the first thing the screen cannot show in the question's texts, and where
    Place unshowable_at_;
};

// Past the title and the format tag.
std::optional<std::size_t> QuestionReader::statement_start() {
    const std::size_t end = b_.size();
    std::size_t i = skip_spaces(0, end);
    start_ = place(i);
    // In "::Roma::[html]¿Cuándo..." the title is "Roma", the format becomes html and the statement
    // starts at "¿".
    if (b_.bytes.compare(i, 2, "::") == 0) {
        const std::size_t close = find(i + 2, end, "::");
        if (close == end) {
            d_.error(place(i), "el título que empieza aquí no se cierra con «::»: ciérrelo o quítelo");
            return std::nullopt;
        }
        // The view leaves out both "::" marks. It stays raw here; question_name() cleans it for
        // messages.
        title_ = std::string_view(b_.bytes).substr(i + 2, close - i - 2);
        i = skip_spaces(close + 2, end);
    }
    if (const auto tag = format_tag(b_.bytes, i)) {
        format_ = tag->format;
        i += tag->length;
    }
    return i;
}

// The checks go from the outside in: braces, then the kind of question, then its answers, and only
// then are the texts decoded. A question that cannot be played is thus left out before any fault
// in its HTML is reported.
std::optional<ParsedQuestion> QuestionReader::read() {
    const std::size_t end = b_.size();
    const std::optional<std::size_t> from = statement_start();
    if (!from) return std::nullopt;
    const std::size_t open = find(*from, end, "{");
    // If there is no "{", open equals the end, so the whole remaining text serves to name the
    // description reported below.
    name_ = question_name(title_, comment_, std::string_view(b_.bytes).substr(*from, open - *from));
    if (open == end) return leave_out(start_, "una descripción (un texto sin respuestas entre «{» y «}»)");
    const std::size_t close = find(open + 1, end, "}");
    if (close == end) {
        d_.error(place(open), "falta la «}» que cierra estas respuestas");
        return std::nullopt;
    }
    // Text after the "}" is allowed, since a missing-word question goes on there, but another
    // unescaped "{" in it means that two questions run together.
    if (const std::size_t after = skip_spaces(close + 1, end); after < end && find(after, end, "{") != end) {
        d_.error(place(after),
                 "hay otra pregunta después de la «}» que cierra estas respuestas: sepárela con "
                 "una línea en blanco");
        return std::nullopt;
    }
    // The general feedback, after "####", is not shown; its "~" and "=" are no answers.
    const std::size_t body_end = find(open + 1, close, "####");
    const std::size_t first = skip_spaces(open + 1, body_end);
    // Braces that hold nothing but blanks or a general feedback end up here too, as body_end stops
    // at the "####".
    if (first == body_end) return leave_out(place(open), "una pregunta de ensayo («{}»)");
    if (at(first) == '#') return leave_out(place(first), "una pregunta numérica («{#»)");
    ParsedQuestion question;
    question.start = start_;
    question.name = name_;
    const std::optional<bool> truth = true_or_false(first, body_end);
    // From here on the first byte of the answers is a mark, which split_answers() takes for
    // granted.
    if (!truth && at(first) != '=' && at(first) != '~') {
        d_.error(place(first), "cada respuesta empieza por «=» (la correcta) o por «~» (una incorrecta)");
        return std::nullopt;
    }
    const std::vector<Answer> answers = truth ? std::vector<Answer>{} : split_answers(first, body_end);
    // Any weight is enough to pass: "~%50%" may belong to a question with several right answers,
    // which unplayable() then leaves out with its own reason instead of an error.
    if (!truth && std::none_of(answers.begin(), answers.end(), [&](const Answer& answer) {
            return at(answer.marker) == '=' || answer.weight;
        })) {
        d_.error(place(first),
                 "ninguna respuesta es la correcta: marque la correcta con «=» en lugar de «~»");
        return std::nullopt;
    }
    if (const auto why = truth ? std::nullopt : unplayable(answers)) return leave_out(why->at, why->what);
    auto rows = statement(*from, open, close);
    if (!rows) return std::nullopt;
    question.statement = std::move(*rows);
    if (truth) {
        // The options are not in the file, so all their bytes take the place of the word between
        // the braces, where a message about them can point.
        for (std::string_view option : {"Verdadero", "Falso"}) {
            Text& text = question.options.emplace_back();
            for (char byte : option) text.append(byte, place(first));
        }
        // The index follows the order of the two options above, and keep_order goes with it so
        // that true stays before false.
        question.right = *truth ? 0 : 1;
        question.keep_order = true;
    } else if (!read_options(answers, question)) {
        return std::nullopt;
    }
    // Comes last, so errors in the statement or the answers are reported first and take the place
    // of this warning.
    if (!unshowable_.empty())
        return leave_out(unshowable_at_, unshowable_ + ", que la pantalla no puede mostrar");
    return question;
}

// "{T}", "{FALSE#...}": whether the right answer is true, or nothing if the braces hold other answers.
std::optional<bool> QuestionReader::true_or_false(std::size_t first, std::size_t end) const {
    // Case does not matter: "{true}" and "{TRUE}" are the same. A longer word such as "Troya"
    // matches none of the four and falls through to the other checks.
    std::size_t word_end = first;
    std::string word;
    while (word_end < end && std::isalpha(static_cast<unsigned char>(at(word_end))))
        word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(at(word_end++)))));
    if (word != "T" && word != "F" && word != "TRUE" && word != "FALSE") return std::nullopt;
    // Its feedbacks, after "#", are not shown.
    if (const std::size_t next = skip_spaces(word_end, end); next < end && at(next) != '#')
        return std::nullopt;
    return word.front() == 'T';
}

std::vector<Answer> QuestionReader::split_answers(std::size_t first, std::size_t end) const {
    std::vector<Answer> answers;
    for (std::size_t i = first; i < end;) {
        // Reads up to the next unescaped mark. A backslash skips two bytes, which may step past
        // the end, hence the min below.
        std::size_t next = i + 1;
        while (next < end && at(next) != '=' && at(next) != '~') next += at(next) == '\\' ? 2 : 1;
        next = std::min(next, end);
        Answer& answer = answers.emplace_back();
        answer.marker = i;
        // An answer is read in the question's format unless it has a tag of its own, which holds
        // for that answer alone.
        answer.format = format_;
        std::size_t text = i + 1;
        while (text < next && is_blank(at(text))) ++text;
        answer.weight_at = text;
        // In "~%50%Roma" the weight is 50 and the text starts at "R". Text that only looks like a
        // weight, such as "%abc", remains part of the answer.
        if (const auto weight = weight_at(b_.bytes, text, next)) {
            answer.weight = weight->percent;
            text = weight->end;
        }
        if (const auto tag = format_tag(b_.bytes, text)) {
            answer.format = tag->format;
            text += tag->length;
        }
        answer.text = text;
        // The feedback of the answer starts at its first unescaped "#" and is left out.
        answer.text_end = find(text, next, "#");
        i = next;
    }
    return answers;
}

// Why Moodle would not call the question a multiple-choice one with one right answer, at the answer that
// shows it; nothing if it is one.
std::optional<Reason> QuestionReader::unplayable(const std::vector<Answer>& answers) const {
    // Needs at least one answer, as it reads the front one; split_answers() gives one whenever the
    // braces hold something.
    std::size_t wrongs = 0, rights = 0;
    std::optional<std::size_t> matching, second_right;
    for (const Answer& answer : answers) {
        wrongs += at(answer.marker) == '~' ? 1 : 0;
        // The count goes on to the last answer for the message, while the place kept is that of
        // the second right one, the first that is too many.
        if (answer.fully_right(at(answer.marker)) && ++rights == 2) second_right = answer.marker;
        if (const std::size_t arrow = find(answer.text, answer.text_end, "->");
            !matching && arrow != answer.text_end)
            matching = arrow;
    }
    const Place first = place(answers.front().marker);
    // Without a single "~" the question asks for matching or for typing, and the arrow tells
    // which. With a "~" present an arrow is plain text of an answer.
    if (wrongs == 0 && matching) return Reason{place(*matching), "una pregunta de emparejamiento («->»)"};
    if (wrongs == 0) return Reason{first, "una pregunta de respuesta corta (solo respuestas «=»)"};
    if (rights == 0) return Reason{first, "una pregunta de varias respuestas (ninguna vale el 100 %)"};
    if (rights > 1)
        return Reason{place(*second_right),
                      "una pregunta de varias respuestas (" + std::to_string(rights) + " son correctas)"};
    // The index is that of the first answer that does not fit, so the message points there.
    if (answers.size() > max_options)
        return Reason{place(answers[max_options].marker),
                      "una pregunta de " + std::to_string(answers.size()) + " respuestas, caben " +
                          std::to_string(max_options)};
    return std::nullopt;
}

// The statement's rows; a missing-word question's text after the braces follows its gap.
std::optional<std::vector<Text>> QuestionReader::statement(std::size_t from, std::size_t open,
                                                           std::size_t close) {
    // The text before the braces is decoded with breaks allowed, so a statement may have several
    // rows.
    auto rows = decode(b_, from, open, format_, false, d_);
    if (!rows) return std::nullopt;
    note_unshowable(*rows);
    const std::size_t after = skip_spaces(close + 1, b_.size());
    if (after < b_.size()) {
        const auto rest = decode(b_, after, b_.size(), format_, false, d_);
        if (!rest) return std::nullopt;
        note_unshowable(*rest);
        Text& row = rows->rows.back();
        // Decoding took the blank before the braces away, so it is put back by hand: "Roma cayó en
        // {...} d. C." reads "Roma cayó en _____ d. C.".
        if (!row.empty()) row.append(' ', place(open));
        for (char byte : gap) row.append(byte, place(open));
        for (std::size_t r = 0; r < rest->rows.size(); ++r) {
            if (r > 0) rows->rows.emplace_back();
            Text& last = rows->rows.back();
            const Text& part = rest->rows[r];
            // Only the first row of the rest continues the row with the gap; the others become
            // rows of their own.
            if (r == 0 && !part.empty()) last.append(' ', part.places.front());
            for (std::size_t k = 0; k < part.size(); ++k) last.append(part.bytes[k], part.places[k]);
        }
    }
    bool empty = true;
    for (const Text& row : rows->rows) empty = empty && row.empty();
    // A statement that is only an image has empty rows too, but read() leaves that question out
    // with its reason, so it is no error here.
    if (empty && unshowable_.empty()) {
        d_.error(place(open), "la pregunta no tiene enunciado: escríbalo antes de la «{»");
        return std::nullopt;
    }
    return std::move(rows->rows);
}

bool QuestionReader::read_options(const std::vector<Answer>& answers, ParsedQuestion& question) {
    // A fault in one answer does not stop the loop, so all the faulty answers of a question are
    // reported in one go.
    bool ok = true;
    std::size_t partial = 0;
    Place first_partial;
    for (const Answer& answer : answers) {
        const char mark = at(answer.marker);
        auto text = decode(b_, answer.text, answer.text_end, answer.format, true, d_);
        if (!text) {
            ok = false;
            continue;
        }
        note_unshowable(*text);
        if (text->rows.front().empty() && text->unshowable.empty()) {
            d_.error(place(answer.marker),
                     "respuesta vacía: escriba su texto después de " + quoted(std::string(1, mark)));
            ok = false;
        }
        // The index is taken before this answer is added. unplayable() has already made sure that
        // just one answer is fully right, so it is set once.
        if (answer.fully_right(mark)) question.right = static_cast<int>(question.options.size());
        if (answer.partial() && partial++ == 0) first_partial = place(answer.weight_at);
        // Answers are decoded as a single row, so the front row is the whole text.
        question.options.push_back(std::move(text->rows.front()));
    }
    // Said only of a question that will be played: a broken one, or one with something the screen
    // cannot show, gets its own message instead.
    if (ok && partial > 0 && unshowable_.empty())
        d_.warning(
            first_partial,
            name_ + (partial == 1 ? ": la respuesta con un peso parcial («~%50%») se juega como incorrecta"
                                  : ": las " + std::to_string(partial) +
                                        " respuestas con un peso parcial («~%50%») se juegan como "
                                        "incorrectas"));
    return ok;
}

// Offsets [begin, end) into the file, without the line ending, and a number that starts at 1.
struct Line {
    std::size_t begin, end;
    int number;
};

std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    int number = 1;
    std::size_t begin = 0;
    // The loop runs one step past the last byte so that a last line without an ending is added as
    // well. An empty file gives one empty line.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back({begin, i, number++});
        // "\r\n" counts as one ending. Without this step each such line would be followed by an
        // empty one, which would split questions and put the line numbers out.
        if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
        begin = i + 1;
    }
    return lines;
}

// A line's bytes from a byte on, each with its place (columns count characters).
void append_line(Text& text, std::string_view source, const Line& line, std::size_t from) {
    // Columns are counted from the start of the line even when copying starts later, so the path
    // after "$CATEGORY:" keeps its true columns. The two bytes of an "é" share one column.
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
    // Blanks are held back until a byte follows, so none is left at either end. Only whole blanks
    // are skipped; the loop's own ++i accounts for the last byte of each.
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

// The parts of a category path, "/" between them and "//" for a "/" of a name, without Moodle's context
// ("$course$") and its hidden root category ("top"), which name no category of ours.
std::vector<Text> path_parts(const Text& path) {
    std::vector<Text> parts(1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        // The pair is tested before the single "/": "Arte//Cine/Siglo XX" gives "Arte/Cine" and
        // "Siglo XX".
        if (path.bytes[i] == '/' && i + 1 < path.size() && path.bytes[i + 1] == '/') {
            parts.back().append('/', path.places[i++]);
        } else if (path.bytes[i] == '/') {
            parts.emplace_back();
        } else {
            parts.back().append(path.bytes[i], path.places[i]);
        }
    }
    // Tidying comes before the comparisons below, so blanks around "$course$" or "top" do not hide
    // them.
    for (Text& part : parts) part = tidy_name(part);
    const auto is_context = [](const Text& part) {
        return part.size() > 1 && part.bytes.front() == '$' && part.bytes.back() == '$';
    };
    // The context goes first, since "top" is looked for at the front: "$course$/top/Historia/Roma"
    // leaves "Historia" and "Roma". A "top" further down the path is kept as a name.
    if (!parts.empty() && is_context(parts.front())) parts.erase(parts.begin());
    if (!parts.empty() && parts.front().bytes == "top") parts.erase(parts.begin());
    // An empty path still has one empty part, and it is removed so that callers can read "no
    // parts" as "no category".
    if (parts.size() == 1 && parts.front().empty()) parts.clear();
    return parts;
}

// Gives a name that is not written in the file a place in it, the same for all its bytes.
Text name_at(std::string_view name, Place where) {
    Text text;
    for (char byte : name) text.append(byte, where);
    return text;
}

// Used in the order of the file: category_line() sets the path for the questions after it,
// question() stores them by path, and take() is called once at the end, as it moves the questions
// and the bank out.
class BankBuilder {
  public:
    BankBuilder(std::string_view file_topic, Diagnostics& diagnostics)
        : file_topic_(file_topic), d_(diagnostics) {}

    // The category of the questions that follow, as Moodle's whole path; which category and topic they play
    // in is known once the whole file is read (take).
    void category_line(const Text& path, Place where) {
        // The state is cleared first, so a wrong line never leaves its questions in the category
        // before it. A path with no parts returns to the state of a file without categories.
        std::vector<Text> parts = path_parts(path);
        current_.reset();
        broken_ = false;
        if (parts.empty()) return;
        // Only the last two parts become a category and a topic, so only they are checked; the
        // earlier ones serve to tell paths apart.
        const std::size_t named = std::min<std::size_t>(parts.size(), 2);
        for (std::size_t i = parts.size() - named; i < parts.size(); ++i) {
            const Text& name = parts[i];
            if (name.empty()) {
                d_.error(where,
                         "falta el nombre de la categoría o del tema en " + quoted(tidy_name(path).bytes));
                broken_ = true;
                return;
            }
            if (name.bytes.front() == '/' || name.bytes.back() == '/') {
                d_.error(name.places.front(),
                         "el nombre " + quoted(name.bytes) + " no puede empezar ni acabar en «/»");
                broken_ = true;
                return;
            }
        }
        current_ = std::move(parts);
    }

    void question(ParsedQuestion question) {
        // The category line has already been reported, so its questions are dropped without a
        // message each.
        if (broken_) return;
        if (!current_) {
            if (!warned_without_category_)
                d_.warning(question.start,
                           "las preguntas sin «$CATEGORY» se juegan en un tema " + quoted(file_topic_) +
                               "; para tener las categorías de Moodle, marque al exportar la casilla que "
                               "escribe la categoría en el fichero");
            warned_without_category_ = true;
            // The file's topic is named at the place of the first such question; later ones find
            // the same path and join it.
            use({name_at(file_topic_, question.start)}, true).questions.push_back(std::move(question));
            return;
        }
        use(*current_, false).questions.push_back(std::move(question));
    }

    // A path's questions play in a topic of its last part, in a category of the part before; a category
    // that holds questions and subcategories at once plays its own in a topic of its name, after those of
    // its subcategories.
    ParsedBank take() {
        // Creates the categories in the order the file first names them. Otherwise the two passes
        // below would put a category that holds only its own questions after those that come later
        // in the file.
        for (const Path& path : paths_)
            category_of(path.parts.size() > 1 && !parent(path) ? path.parts.end()[-2] : path.parts.back());
        // With "Historia" and "Historia/Roma" in the file, the first pass makes the topic "Roma"
        // in the category "Historia", and the second adds a topic "Historia" after it.
        for (const bool parents : {false, true}) {
            for (Path& path : paths_) {
                if (parent(path) != parents) continue;
                const Text& topic = path.parts.back();
                if (parents)
                    d_.warning(
                        topic.places.front(),
                        "la categoría " + quoted(topic.bytes) +
                            " tiene preguntas y también subcategorías: sus preguntas se juegan en un tema " +
                            quoted(topic.bytes) + " dentro de ella, tras los de sus subcategorías");
                // "Historia/Roma/Arte" plays as the topic "Arte" of the category "Roma". A path of
                // one part gives its name to both category and topic.
                const Text& category = path.parts.size() > 1 && !parents ? path.parts.end()[-2] : topic;
                // Paths that end in the same two names meet in one topic here, and their questions
                // follow each other.
                std::vector<ParsedQuestion>& questions = topic_of(category_of(category), topic).questions;
                for (ParsedQuestion& question : path.questions) questions.push_back(std::move(question));
            }
        }
        return std::move(bank_);
    }

  private:
    // The questions of one category path of the file, in the order they come.
    struct Path {
        std::vector<Text> parts;
        bool from_file;  // the questions without a category, which have no place in Moodle's tree
        std::vector<ParsedQuestion> questions;
    };

    // A zero byte closes each part, so the parts "a" and "b" do not give the same key as one part
    // "ab". The key of the first count parts equals the key of the path made of just those parts,
    // which parent() relies on.
    static std::string key_of(const std::vector<Text>& parts, std::size_t count) {
        std::string key;
        for (std::size_t i = 0; i < count; ++i) key.append(parts[i].bytes).push_back('\0');
        return key;
    }

    // The reference returned points into paths_ and may dangle after the next call that adds a
    // path, so it is used at once.
    Path& use(const std::vector<Text>& parts, bool from_file) {
        const auto [at, added] =
            path_index_.try_emplace(key_of(parts, parts.size()) + (from_file ? "\1" : ""), paths_.size());
        if (added) {
            paths_.push_back({parts, from_file, {}});
            // For "Historia/Roma/Arte" both "Historia" and "Historia/Roma" are noted as having
            // something below them, whether or not they hold questions themselves.
            if (!from_file)
                for (std::size_t n = 1; n < parts.size(); ++n) with_children_.insert(key_of(parts, n));
        }
        return paths_[at->second];
    }

    // The answer can still change while lines are being read, as a subcategory may come after the
    // questions of its parent, so take() is the one to ask.
    bool parent(const Path& path) const {
        return !path.from_file && with_children_.contains(key_of(path.parts, path.parts.size()));
    }

    // Looked up by name: a file may name a great many categories before the counts are checked.
    ParsedCategory& category_of(const Text& name) {
        const auto [c, added] = category_index_.try_emplace(name.bytes, bank_.categories.size());
        if (added) bank_.categories.push_back(ParsedCategory{name, name.bytes, {}});
        return bank_.categories[c->second];
    }

    ParsedTopic& topic_of(ParsedCategory& category, const Text& name) {
        // The position stands for the category in the key, so topics of the same name in two
        // categories stay apart. The category must be an element of bank_.categories, or the
        // subtraction has no meaning.
        const std::size_t c = static_cast<std::size_t>(&category - bank_.categories.data());
        const auto [t, added] = topic_index_.try_emplace({c, name.bytes}, category.topics.size());
        if (added) category.topics.push_back(ParsedTopic{name, name.bytes, {}});
        return category.topics[t->second];
    }

    std::string_view file_topic_;
    Diagnostics& d_;
    ParsedBank bank_;
    // Empty before the first category line, after one that names nothing of ours, and after a
    // wrong one; broken_ tells the last case from the others.
    std::optional<std::vector<Text>> current_;
    bool broken_ = false;  // the last category line was wrong: its questions go nowhere
    bool warned_without_category_ = false;
    std::vector<Path> paths_;
    std::map<std::string, std::size_t> path_index_;
    std::set<std::string> with_children_;  // the paths that some path with questions lies under
    std::map<std::string, std::size_t> category_index_;
    std::map<std::pair<std::size_t, std::string>, std::size_t> topic_index_;
};

}  // namespace

// The file's topic is kept as a view by the builder, so its text must last until this function
// returns.
ParsedBank parse(std::string_view utf8, std::string_view file_topic, Diagnostics& diagnostics) {
    BankBuilder builder(file_topic, diagnostics);
    Text block;
    std::optional<MoodleComment> comment;  // of the question that follows
    // Does nothing on an empty block, so several blank lines in a row are harmless, and a Moodle
    // comment stays valid across the blank lines between it and its question.
    auto finish_block = [&] {
        if (block.empty()) return;
        // The reader is a temporary that refers to the block, so it has to finish before the block
        // is emptied below.
        if (auto question = QuestionReader(block, comment, diagnostics).read())
            builder.question(std::move(*question));
        block = Text();
        comment.reset();
    };
    constexpr std::string_view category_tag = "$CATEGORY:";
    for (const Line& line : split_lines(utf8)) {
        const std::size_t start = first_nonblank(utf8, line);
        const std::string_view rest = utf8.substr(start, line.end - start);
        if (rest.empty()) {
            finish_block();
        } else if (rest.starts_with("//")) {
            // Comment lines are dropped without ending the block, even between the lines of a
            // question. One that names a question counts only before the block starts, so it
            // cannot rename the one being read.
            if (auto named = moodle_comment(rest); named && block.empty()) comment = std::move(named);
        } else if (rest.starts_with(category_tag)) {
            finish_block();
            // Needed as well as the reset in finish_block(), which is skipped when the block is
            // empty: a comment before a category line must not name a question after it.
            comment.reset();
            Text path;
            append_line(path, utf8, line, start + category_tag.size());
            // Column of the "$", counted in characters from 1, for messages about the line as a
            // whole.
            int column = 1;
            for (std::size_t i = line.begin; i < start; ++i) column += is_continuation(utf8[i]) ? 0 : 1;
            builder.category_line(path, {line.number, column});
        } else {
            // The line break takes the start of the new line as its place. Inside a block it reads
            // as a blank, so a question may be spread over several lines.
            if (!block.empty()) block.append('\n', {line.number, 1});
            append_line(block, utf8, line, line.begin);
        }
    }
    // The last question may have no blank line after it.
    finish_block();
    return builder.take();
}

}  // namespace gift
