#include "gift/convert.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "console/cp437.h"

namespace gift {
namespace {

struct Fold {
    char32_t from;
    std::string_view to;
};

// Typographic forms an editor puts in for the plain ones a pupil would type.
constexpr std::array<Fold, 23> typographic = {{
    {U'\u2018', "'"},  {U'\u2019', "'"},  {U'\u201A', "'"},  {U'\u201B', "'"},   {U'\u2032', "'"},
    {U'\u02BC', "'"},  {U'\u201C', "\""}, {U'\u201D', "\""}, {U'\u201E', "\""},  {U'\u201F', "\""},
    {U'\u2033', "\""}, {U'\u2010', "-"},  {U'\u2011', "-"},  {U'\u2012', "-"},   {U'\u2013', "-"},
    {U'\u2014', "-"},  {U'\u2015', "-"},  {U'\u2212', "-"},  {U'\u2026', "..."}, {U'\u00A0', " "},
    {U'\u2007', " "},  {U'\u2009', " "},  {U'\u202F', " "},
}};

// Capitals whose accent code page 437 lacks; the letter itself is there.
constexpr std::array<Fold, 19> bare_capitals = {{
    {U'\u00C0', "A"}, {U'\u00C1', "A"}, {U'\u00C2', "A"}, {U'\u00C3', "A"}, {U'\u00C8', "E"},
    {U'\u00CA', "E"}, {U'\u00CB', "E"}, {U'\u00CC', "I"}, {U'\u00CD', "I"}, {U'\u00CE', "I"},
    {U'\u00CF', "I"}, {U'\u00D2', "O"}, {U'\u00D3', "O"}, {U'\u00D4', "O"}, {U'\u00D5', "O"},
    {U'\u00D9', "U"}, {U'\u00DA', "U"}, {U'\u00DB', "U"}, {U'\u00DD', "Y"},
}};

const std::string_view* folded(const auto& table, char32_t character) {
    for (const Fold& fold : table)
        if (fold.from == character) return &fold.to;
    return nullptr;
}

std::string code_point_name(char32_t character) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
    return name;
}

}  // namespace

std::optional<std::string_view> checked_utf8(std::string_view bytes, Diagnostics& diagnostics) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    Place place;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = console::utf8_length_at(bytes, i);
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

Text to_cp437(const Text& utf8, Diagnostics& diagnostics) {
    Text out;
    for (std::size_t at = 0; at < utf8.size();) {
        const Place place = utf8.places[at];
        const std::size_t start = at;
        const char32_t character = console::next_code_point(utf8.bytes, at);
        const int code = console::cp437_code(character);
        if (const std::string_view* plain = folded(typographic, character)) {
            for (char c : *plain) out.append(c, place);
        } else if (code > 0) {
            out.append(static_cast<char>(code), place);
        } else if (const std::string_view* capital = folded(bare_capitals, character)) {
            diagnostics.warning(place, "la letra «" + utf8.bytes.substr(start, at - start) +
                                           "» no está en la pantalla: se muestra como «" +
                                           std::string(*capital) + "»");
            out.append((*capital)[0], place);
        } else if (character < 0x20 || (character >= 0x7F && character < 0xA0)) {
            diagnostics.error(place, "hay un carácter de control (" + code_point_name(character) +
                                         ") que no se puede mostrar: quítelo");
        } else {
            diagnostics.error(place, "el carácter «" + utf8.bytes.substr(start, at - start) + "» (" +
                                         code_point_name(character) +
                                         ") no se puede mostrar en la pantalla: cámbielo por otro o quítelo");
        }
    }
    return out;
}

ParsedBank to_cp437(const ParsedBank& utf8, Diagnostics& diagnostics) {
    ParsedBank bank;
    for (const ParsedCategory& category : utf8.categories) {
        ParsedCategory& c = bank.categories.emplace_back();
        c.name = to_cp437(category.name, diagnostics);
        c.written = category.written;
        for (const ParsedTopic& topic : category.topics) {
            ParsedTopic& t = c.topics.emplace_back();
            t.name = to_cp437(topic.name, diagnostics);
            t.written = topic.written;
            for (const ParsedQuestion& question : topic.questions) {
                ParsedQuestion& q = t.questions.emplace_back();
                q.start = question.start;
                q.right = question.right;
                for (const Text& row : question.statement) q.statement.push_back(to_cp437(row, diagnostics));
                for (const Text& option : question.options)
                    q.options.push_back(to_cp437(option, diagnostics));
            }
        }
    }
    return bank;
}

std::string from_cp437(std::string_view cp437) {
    std::string utf8;
    for (char byte : cp437) utf8 += console::utf8(console::cp437_glyphs[static_cast<unsigned char>(byte)]);
    return utf8;
}

}  // namespace gift
