/*
 * Turns a raw stretch of question text into the rows a pupil reads. A Decoder walks the bytes
 * once: next() looks at the byte it stands on and hands it to the step for an escape, a tag, an
 * entity, an emphasis or a plain character, and that step returns where to go on. Blanks and soft
 * breaks are only noted as pending, and put() writes them when more text follows, so none is left
 * at the end of a text. Each output byte carries the place of the source it came from. The
 * scanning helpers at the end also serve the parser, so both agree on blanks and escapes.
 */
#include "gift/markup.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <span>

#include "console/cp437.h"
#include "sistema/quoted.h"

namespace gift {
namespace {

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

// What Moodle's editor wraps text in: read as the text inside. The first three break a statement's rows.
constexpr std::array<std::string_view, 12> text_elements = {"p",  "div", "br",   "b",   "strong", "i",
                                                            "em", "u",   "span", "sub", "sup",    "font"};
// Counts the leading entries of text_elements that break a row, so the order of that list matters:
// a new breaking element goes among the first ones and raises this number.
constexpr std::size_t breaking_elements = 3;
constexpr std::array<std::string_view, 7> table_elements = {"table", "thead", "tbody", "tfoot",
                                                            "tr",    "td",    "th"};

// The cast is needed because the <cctype> functions are undefined for negative values, which the
// bytes of an accented letter are where char is signed.
bool is_alnum(char byte) { return std::isalnum(static_cast<unsigned char>(byte)) != 0; }
bool is_alpha(char byte) { return std::isalpha(static_cast<unsigned char>(byte)) != 0; }

bool contains(const auto& names, std::string_view name) {
    for (std::string_view known : names)
        if (known == name) return true;
    return false;
}

using sistema::quoted;

// At most about twenty characters of a text for a message, never cut inside a character.
std::string shortened(std::string_view text) {
    // A text of up to 24 bytes stays whole, since cutting it to 20 and adding three dots would
    // save next to nothing.
    if (text.size() <= 24) return std::string(text);
    // Stepping back while the first byte left out is a continuation byte moves the cut to the
    // start of a character.
    std::size_t end = 20;
    while (end > 0 && is_continuation(text[end])) --end;
    return std::string(text.substr(0, end)) + "...";
}

// "#233" or "#xE9" without its "&" and ";".
std::optional<char32_t> numbered_entity(std::string_view name) {
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const std::string_view digits = name.substr(hex ? 2 : 1);
    // Eight digits at most keep the sum inside 32 bits: the largest hexadecimal value is then
    // 0xFFFFFFFF and the largest decimal one 99999999.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char digit : digits) {
        const auto u = static_cast<unsigned char>(digit);
        if (std::isdigit(u)) {
            // "#233" gives 2, 23, 233, and "#xE9" gives 14 and then 14 * 16 + 9 = 233: both are
            // U+00E9.
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit - '0');
        } else if (hex && std::isxdigit(u)) {
            value = value * 16 + static_cast<std::uint32_t>(std::tolower(u) - 'a' + 10);
        } else {
            return std::nullopt;
        }
    }
    // Zero, values past the last Unicode code point and the surrogate halves are no characters, so
    // they count as unknown entities.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return value;
}

std::optional<char32_t> entity_named(std::string_view name) {
    if (name.starts_with('#')) return numbered_entity(name);
    for (const Entity& entity : entities)
        if (entity.name == name) return entity.code_point;
    return std::nullopt;
}

// Moodle's own format reads a text as HTML when it has a tag in it.
bool has_tags(std::string_view bytes, std::size_t from, std::size_t end) {
    for (std::size_t i = from; i + 1 < end; ++i) {
        // A "<" followed by a blank or a digit, as in "3 < 5", opens no tag. The closing ">" must
        // also come before the end, or the "<" stays plain text in the automatic format.
        if (bytes[i] != '<' || !(is_alpha(bytes[i + 1]) || bytes[i + 1] == '/' || bytes[i + 1] == '!'))
            continue;
        if (find_unescaped(bytes, i + 1, end, ">") != end) return true;
    }
    return false;
}

// No step can return this as a real position. As it is larger than end_, run() has to test for it
// before its loop condition does, or a failed text would pass for a finished one.
constexpr std::size_t fault = std::string_view::npos;

class Decoder {
  public:
    // The initializers follow the order of the member declarations, and html_ relies on it:
    // has_tags reads b_, which must be bound by then. The decoder keeps references to the block,
    // so the block must outlive it.
    Decoder(const Text& block, std::size_t from, std::size_t end, Format format, bool one_row,
            Diagnostics& diagnostics)
        : b_(block.bytes),
          places_(block.places),
          from_(from),
          end_(end),
          html_(format == Format::html || (format == Format::automatic && has_tags(b_, from, end))),
          markdown_(format == Format::markdown),
          one_row_(one_row),
          d_(diagnostics) {}

    std::optional<Decoded> run() {
        for (std::size_t i = from_; i < end_;) {
            i = next(i);
            if (i == fault) return std::nullopt;
        }
        return std::move(result_);
    }

  private:
    // Each step reads what starts at i and says where the next starts, or fault after reporting one.
    std::size_t next(std::size_t i) {
        const char c = b_[i];
        // Escapes come first, so an escaped character goes straight to put() and is never taken
        // for a tag, an entity or an emphasis.
        if (c == '\\' && i + 1 < end_ && (is_escapable(b_[i + 1]) || b_[i + 1] == 'n')) return escape(i);
        // A blank takes up to three bytes, so it must also fit before end_. Several in a row set
        // the same flag and end up as one space.
        if (const std::size_t blank = blank_length(b_, i); blank > 0 && i + blank <= end_) {
            pending_space_ = true;
            return i + blank;
        }
        if (html_ && c == '<' && i + 1 < end_ &&
            (is_alpha(b_[i + 1]) || b_[i + 1] == '/' || b_[i + 1] == '!'))
            return element(i);
        if (html_ && c == '&') return entity(i);
        if (markdown_ && (c == '*' || c == '_')) return emphasis(i);
        return character(i, i + 1);
    }

    std::size_t escape(std::size_t i) {
        if (b_[i + 1] == 'n') {
            hard_break();
        } else {
            // The character takes the place of its backslash, where the writer began it.
            put(b_.substr(i + 1, 1), places_[i]);
        }
        return i + 2;
    }

    std::size_t element(std::size_t i) {
        if (b_.compare(i, 4, "<!--") == 0) {
            // This search runs over the whole block, beyond the text being decoded, hence the
            // check that the closing mark lies before end_.
            const std::size_t close = b_.find("-->", i + 4);
            if (close == std::string::npos || close + 3 > end_) {
                d_.error(places_[i], "el comentario HTML que empieza aquí no se cierra con «-->»");
                return fault;
            }
            return close + 3;
        }
        const std::size_t close = find_unescaped(b_, i + 1, end_, ">");
        if (close == end_) {
            d_.error(places_[i], "la etiqueta HTML que empieza aquí no se cierra con «>»");
            return fault;
        }
        // The name is read without the "/" of a closing tag, so "<p>" and "</p>" act alike. In
        // "<p>Uno</p><p>Dos</p>" the first break falls on an empty row and is ignored, and the
        // next two leave one pending break: two rows in all.
        std::size_t n = b_[i + 1] == '/' ? i + 2 : i + 1;
        std::string name;
        for (; n < close && is_alnum(b_[n]); ++n)
            name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(b_[n]))));
        if (contains(std::span(text_elements).first(breaking_elements), name)) {
            soft_break();
        } else if (!contains(text_elements, name)) {
            result_.unshowable = name == "img"                    ? "una imagen («<img>»)"
                                 : contains(table_elements, name) ? "una tabla («<table>»)"
                                 : name.empty()
                                     ? "el elemento HTML " + quoted(shortened(b_.substr(i, close + 1 - i)))
                                     : "el elemento HTML " + quoted("<" + name + ">");
            result_.unshowable_at = places_[i];
            return end_;  // the question is left out: the rest of its text does not matter
        }
        return close + 1;
    }

    std::size_t entity(std::size_t i) {
        // The name is sought only in the eleven bytes after the "&", so a stray "&" does not scan
        // the whole text. Without a ";" right after the name, as in "AT&T", the "&" is a plain
        // character.
        std::size_t semicolon = i + 1;
        if (semicolon < end_ && b_[semicolon] == '#') ++semicolon;
        while (semicolon < end_ && semicolon < i + 12 && is_alnum(b_[semicolon])) ++semicolon;
        if (semicolon >= end_ || b_[semicolon] != ';' || semicolon == i + 1) return character(i, i + 1);
        const std::string_view name = std::string_view(b_).substr(i + 1, semicolon - i - 1);
        const std::optional<char32_t> code_point = entity_named(name);
        if (!code_point) {
            d_.error(places_[i], "la entidad HTML " + quoted("&" + std::string(name) + ";") +
                                     " no se conoce: escriba el carácter mismo");
            return fault;
        }
        // A no-break space is treated as any other blank: it joins its neighbours and vanishes at
        // the ends of a row.
        if (*code_point == U'\u00A0') {
            pending_space_ = true;
        } else {
            put(console::utf8(*code_point), places_[i]);
        }
        return semicolon + 1;
    }

    // A run of "*" or "_" that opens or closes an emphasis is dropped; one between two words or two
    // blanks is text ("snake_case", "2 * 3").
    std::size_t emphasis(std::size_t i) {
        // The whole run is judged at once, so "**" is kept or dropped as a unit. In "*uno*" each
        // mark has a blank or an end on one side and a word on the other, so both go.
        std::size_t run = i;
        while (run < end_ && b_[run] == b_[i]) ++run;
        const bool word_before = i > from_ && is_alnum(b_[i - 1]);
        const bool word_after = run < end_ && is_alnum(b_[run]);
        const bool blank_before = i == from_ || blank_length(b_, i - 1) > 0;
        const bool blank_after = run == end_ || blank_length(b_, run) > 0;
        if ((word_before && word_after) || (blank_before && blank_after)) return character(i, run);
        return run;
    }

    // Bytes [i, end) and the continuation bytes of their last character.
    std::size_t character(std::size_t i, std::size_t end) {
        while (end < end_ && is_continuation(b_[end])) ++end;
        put(std::string_view(b_).substr(i, end - i), places_[i]);
        return end;
    }

    // The single place where text reaches the rows. A pending break wins over a pending space, and
    // either is dropped without a trace when the current row is still empty.
    void put(std::string_view bytes, Place where) {
        Text& row = result_.rows.back();
        if (pending_break_ && !row.empty()) {
            result_.rows.emplace_back();
        } else if (pending_space_ && !row.empty()) {
            row.append(' ', where);
        }
        pending_break_ = pending_space_ = false;
        // The row is fetched again here because emplace_back may have moved the rows and left the
        // reference above dangling.
        for (char byte : bytes) result_.rows.back().append(byte, where);
    }

    // "\n": a row of its own, even at the start of a statement.
    void hard_break() {
        if (one_row_) {
            pending_space_ = true;
            return;
        }
        result_.rows.emplace_back();
        // Clearing the pending break makes "<br>" followed by "\n" start one new row instead of
        // two.
        pending_break_ = pending_space_ = false;
    }

    // An HTML break or paragraph: none at the ends of a text, one for several in a row.
    void soft_break() {
        if (one_row_) {
            pending_space_ = true;
        } else if (!result_.rows.back().empty()) {
            pending_break_ = true;
        }
    }

    const std::string& b_;
    const std::vector<Place>& places_;
    const std::size_t from_, end_;
    const bool html_, markdown_, one_row_;
    Diagnostics& d_;
    // Starts with one empty row, so rows.back() is valid from the first character on and an empty
    // text still yields a row.
    Decoded result_{std::vector<Text>(1), {}, {}};
    bool pending_space_ = false;
    bool pending_break_ = false;
};

}  // namespace

// Needs i inside the text. The result is in bytes, not characters: 1 for ASCII blanks, 2 for the
// no-break space, 3 for the others, and callers advance by it.
std::size_t blank_length(std::string_view text, std::size_t i) {
    const char byte = text[i];
    if (byte == ' ' || byte == '\t' || byte == '\n') return 1;
    if (text.compare(i, 2, "\u00A0") == 0) return 2;
    for (std::string_view space : {"\u2007", "\u2009", "\u202F"})
        if (text.compare(i, 3, space) == 0) return 3;
    return 0;
}

// An i equal to the size is fine and finds nothing; a larger one would make compare throw.
std::optional<FormatTag> format_tag(std::string_view bytes, std::size_t i) {
    constexpr std::array<std::pair<std::string_view, Format>, 4> tags = {{
        {"[html]", Format::html},
        {"[moodle]", Format::automatic},
        {"[plain]", Format::plain},
        {"[markdown]", Format::markdown},
    }};
    for (const auto& [tag, format] : tags)
        if (bytes.compare(i, tag.size(), tag) == 0) return FormatTag{format, tag.size()};
    return std::nullopt;
}

// A backslash hides the byte after it: in "a\{b{" the search for "{" gives 4, not 2. A match must
// lie wholly before end, and since end itself means "not found", callers compare the result with
// their own end.
std::size_t find_unescaped(std::string_view bytes, std::size_t from, std::size_t end, std::string_view what) {
    for (std::size_t i = from; i < end; ++i) {
        if (bytes[i] == '\\') {
            ++i;
            continue;
        }
        if (i + what.size() <= end && bytes.compare(i, what.size(), what) == 0) return i;
    }
    return end;
}

std::optional<Decoded> decode(const Text& block, std::size_t from, std::size_t end, Format format,
                              bool one_row, Diagnostics& diagnostics) {
    return Decoder(block, from, end, format, one_row, diagnostics).run();
}

}  // namespace gift
