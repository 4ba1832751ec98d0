/*
 * Checks that a file's bytes are UTF-8, and turns parsed texts into code page 437 for the screen.
 * The bank conversion walks categories, topics and questions and sends each name and text through
 * the single-text conversion, which folds or skips characters and reports the first one it cannot
 * show. Its callers decide what that means: an error for a name, a question left out otherwise.
 * Places in the file travel with the converted bytes, so later messages can still point at the
 * source.
 */
#include "gift/convert.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <utility>

#include "console/cp437.h"
#include "sistema/quoted.h"

namespace gift {
namespace {

// The replacement is appended as screen bytes with no further conversion, so it must stay ASCII,
// where UTF-8 and code page 437 agree. A bare capital uses only its first byte.
struct Fold {
    char32_t from;
    std::string_view to;
};

// Typographic forms an editor puts in for the plain ones a pupil would type.
constexpr std::array<Fold, 24> typographic = {{
    {U'\u2018', "'"},  {U'\u2019', "'"},  {U'\u201A', "'"},  {U'\u201B', "'"},   {U'\u2032', "'"},
    {U'\u02BC', "'"},  {U'\u201C', "\""}, {U'\u201D', "\""}, {U'\u201E', "\""},  {U'\u201F', "\""},
    {U'\u2033', "\""}, {U'\u2010', "-"},  {U'\u2011', "-"},  {U'\u2012', "-"},   {U'\u2013', "-"},
    {U'\u2014', "-"},  {U'\u2015', "-"},  {U'\u2212', "-"},  {U'\u2026', "..."}, {U'\u00A0', " "},
    {U'\u2007', " "},  {U'\u2009', " "},  {U'\u202F', " "},  {U'\u20AC', "EUR"},
}};

// Capitals whose accent code page 437 lacks; the letter itself is there.
constexpr std::array<Fold, 19> bare_capitals = {{
    {U'\u00C0', "A"}, {U'\u00C1', "A"}, {U'\u00C2', "A"}, {U'\u00C3', "A"}, {U'\u00C8', "E"},
    {U'\u00CA', "E"}, {U'\u00CB', "E"}, {U'\u00CC', "I"}, {U'\u00CD', "I"}, {U'\u00CE', "I"},
    {U'\u00CF', "I"}, {U'\u00D2', "O"}, {U'\u00D3', "O"}, {U'\u00D4', "O"}, {U'\u00D5', "O"},
    {U'\u00D9', "U"}, {U'\u00DA', "U"}, {U'\u00DB', "U"}, {U'\u00DD', "Y"},
}};

// Null means not in the table; otherwise the pointer is into a constant table and stays valid.
const std::string_view* folded(const auto& table, char32_t character) {
    for (const Fold& fold : table)
        if (fold.from == character) return &fold.to;
    return nullptr;
}

using sistema::quoted;

std::string code_point_name(char32_t character) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
    return name;
}

}  // namespace

std::optional<std::string_view> checked_utf8(std::string_view bytes, Diagnostics& diagnostics) {
    // Dropped before counting, so the first visible character is at column 1. The result is a view
    // of the caller's bytes, which must outlive it.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    Place place;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = console::utf8_length_at(bytes, i);
        // Stopping here also matters for the loop: a length of 0 would not move i forward.
        if (length == 0) {
            diagnostics.error(place,
                              "el fichero no está en UTF-8 (hay un byte que no lo es aquí): guárdelo "
                              "con la codificación UTF-8");
            return std::nullopt;
        }
        if (lead == '\n' || (lead == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
            place = {place.line + 1, 1};
        } else if (lead != '\r') {
            ++place.column;
        }
        i += length;
    }
    return bytes;
}

Conversion to_cp437(const Text& utf8, Diagnostics& diagnostics, std::string_view question) {
    const std::string about = question.empty() ? "" : std::string(question) + ": ";
    Conversion out;
    for (std::size_t at = 0; at < utf8.size();) {
        // Places are indexed by byte, so this is read at the character's first byte, before
        // next_code_point moves on.
        const Place place = utf8.places[at];
        const std::size_t start = at;
        const char32_t character = console::next_code_point(utf8.bytes, at);
        const int code = console::cp437_code(character);
        const std::string written = utf8.bytes.substr(start, at - start);
        // Looked up before the code page, so a no-break space becomes a plain one, where fit can
        // wrap. One character may give several bytes sharing a place: "…" becomes three, and
        // counts as three towards a width.
        if (const std::string_view* plain = folded(typographic, character)) {
            for (char c : *plain) out.text.append(c, place);
        } else if (code > 0) {
            out.text.append(static_cast<char>(code), place);
        } else if (const std::string_view* capital = folded(bare_capitals, character)) {
            diagnostics.warning(place, about + "la letra «" + written +
                                           "» no está en la pantalla: se muestra como «" +
                                           std::string(*capital) + "»");
            out.text.append((*capital)[0], place);
        } else if (out.unshowable.empty()) {
            // Only the first such character is described; later ones are skipped. A control
            // character is named by its number alone, as U+0085, not written into the message.
            const bool control = character < 0x20 || (character >= 0x7F && character < 0xA0);
            out.unshowable = (control ? "un carácter de control (" : "«" + written + "» (") +
                             code_point_name(character) + ")";
            out.unshowable_at = place;
        }
    }
    return out;
}

namespace {

// A name the screen cannot show stops the bank: its questions have nowhere else to go.
Text name_in_cp437(const Text& utf8, Diagnostics& diagnostics) {
    Conversion name = to_cp437(utf8, diagnostics);
    // The text is still returned without the character, so the rest of the bank is converted and
    // its problems reported in the same run.
    if (!name.unshowable.empty())
        diagnostics.error(name.unshowable_at, "el nombre " + quoted(utf8.bytes) + " tiene " +
                                                  name.unshowable +
                                                  ", que la pantalla no puede mostrar: cámbielo");
    return std::move(name.text);
}

// The question, or nothing when a text of it has a character the screen cannot show (it is left out).
std::optional<ParsedQuestion> question_in_cp437(const ParsedQuestion& utf8, Diagnostics& diagnostics) {
    ParsedQuestion question;
    question.start = utf8.start;
    // Stays in UTF-8, since it serves for messages.
    question.name = utf8.name;
    question.right = utf8.right;
    question.keep_order = utf8.keep_order;
    std::optional<Conversion> unshowable;
    auto convert = [&](const Text& text) {
        Conversion converted = to_cp437(text, diagnostics, utf8.name);
        // Later texts are still converted after a failure, so their warnings appear too, but the
        // first failure is the one reported.
        if (!unshowable && !converted.unshowable.empty()) unshowable = converted;
        return std::move(converted.text);
    };
    for (const Text& row : utf8.statement) question.statement.push_back(convert(row));
    // Converted one for one and in order, so the index in right still picks the same answer.
    for (const Text& option : utf8.options) question.options.push_back(convert(option));
    if (!unshowable) return question;
    diagnostics.leave_out(unshowable->unshowable_at, utf8.name,
                          unshowable->unshowable + ", que la pantalla no puede mostrar");
    return std::nullopt;
}

}  // namespace

ParsedBank to_cp437(const ParsedBank& utf8, Diagnostics& diagnostics) {
    ParsedBank bank;
    for (const ParsedCategory& category : utf8.categories) {
        ParsedCategory& c = bank.categories.emplace_back();
        c.name = name_in_cp437(category.name, diagnostics);
        c.written = category.written;
        for (const ParsedTopic& topic : category.topics) {
            ParsedTopic& t = c.topics.emplace_back();
            t.name = name_in_cp437(topic.name, diagnostics);
            t.written = topic.written;
            // A topic may end up with no questions here; fit drops it, and a category left without
            // topics.
            for (const ParsedQuestion& question : topic.questions)
                if (auto q = question_in_cp437(question, diagnostics)) t.questions.push_back(std::move(*q));
        }
    }
    return bank;
}

std::string from_cp437(std::string_view cp437) {
    std::string utf8;
    // Without the cast, a byte above 127 would be a negative index where char is signed: ñ, 0xA4,
    // would be -92.
    for (char byte : cp437) utf8 += console::utf8(console::cp437_glyphs[static_cast<unsigned char>(byte)]);
    return utf8;
}

}  // namespace gift
