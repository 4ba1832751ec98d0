#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Code page 437, the character set of every cell: texts are stored as its bytes, written in the source as
// UTF-8 and converted by the compiler, which also knows their width in characters.
namespace console {

// The glyph of every code, as the terminal shows it (0 is a blank, 1-31 and 127 are the classic symbols).
inline constexpr std::array<char32_t, 256> cp437_glyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022', U'\u25D8',
    U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C', U'\u25BA', U'\u25C4',
    U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8', U'\u2191', U'\u2193', U'\u2192',
    U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC', U' ',      U'!',      U'"',      U'#',
    U'$',      U'%',      U'&',      U'\'',     U'(',      U')',      U'*',      U'+',      U',',
    U'-',      U'.',      U'/',      U'0',      U'1',      U'2',      U'3',      U'4',      U'5',
    U'6',      U'7',      U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',
    U'?',      U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',      U'P',
    U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',      U'X',      U'Y',
    U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',      U'`',      U'a',      U'b',
    U'c',      U'd',      U'e',      U'f',      U'g',      U'h',      U'i',      U'j',      U'k',
    U'l',      U'm',      U'n',      U'o',      U'p',      U'q',      U'r',      U's',      U't',
    U'u',      U'v',      U'w',      U'x',      U'y',      U'z',      U'{',      U'|',      U'}',
    U'~',      U'\u2302', U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5',
    U'\u00E7', U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9', U'\u00FF',
    U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192', U'\u00E1', U'\u00ED',
    U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA', U'\u00BF', U'\u2310', U'\u00AC',
    U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB', U'\u2591', U'\u2592', U'\u2593', U'\u2502',
    U'\u2524', U'\u2561', U'\u2562', U'\u2556', U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D',
    U'\u255C', U'\u255B', U'\u2510', U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C',
    U'\u255E', U'\u255F', U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C',
    U'\u2567', U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580', U'\u03B1',
    U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4', U'\u03A6', U'\u0398',
    U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229', U'\u2261', U'\u00B1', U'\u2265',
    U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248', U'\u00B0', U'\u2219', U'\u00B7', U'\u221A',
    U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// The codes that put no ink on the screen: the space, the null and the no-break space.
constexpr bool is_blank(std::uint8_t code) { return code == ' ' || code == 0 || code == 255; }

inline constexpr int no_cp437_code = -1;

namespace detail {
struct GlyphCode {
    char32_t glyph;
    std::uint8_t code;
};
// The codes whose glyph is not their own ASCII character, sorted by glyph for a binary search (the blank
// 0 left out: a space is 32).
inline constexpr auto glyph_codes = [] {
    std::array<GlyphCode, 256 - 1 - (0x7F - 0x20)> codes{};
    std::size_t count = 0;
    for (int code = 1; code < 256; ++code) {
        if (code < 0x20 || code >= 0x7F)
            codes[count++] = {cp437_glyphs[static_cast<std::size_t>(code)], static_cast<std::uint8_t>(code)};
    }
    std::sort(codes.begin(), codes.end(), [](const GlyphCode& a, const GlyphCode& b) {
        return a.glyph != b.glyph ? a.glyph < b.glyph : a.code < b.code;
    });
    return codes;
}();
}  // namespace detail

// The code of a character, or no_cp437_code when code page 437 has none (0 stays the terminator). The one
// lookup, for the compiler's conversions and for what comes from outside (keys, a bank) alike.
constexpr int cp437_code(char32_t character) {
    if (character == 0) return 0;
    if (character >= 0x20 && character < 0x7F) return static_cast<int>(character);
    const auto found = std::lower_bound(
        detail::glyph_codes.begin(), detail::glyph_codes.end(), character,
        [](const detail::GlyphCode& entry, char32_t wanted) { return entry.glyph < wanted; });
    return found != detail::glyph_codes.end() && found->glyph == character ? found->code : no_cp437_code;
}

// One step of UTF-8 decoding: the code point at text[at], advancing at; U+FFFD for a malformed sequence.
constexpr char32_t next_code_point(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    int continuation = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (continuation < 0 || lead >= 0xF8) return U'\uFFFD';
    char32_t value = lead & (0x3F >> continuation);
    for (; continuation > 0; --continuation) {
        if (at >= text.size()) return U'\uFFFD';
        const auto next = static_cast<unsigned char>(text[at]);
        if ((next & 0xC0) != 0x80) return U'\uFFFD';
        value = (value << 6) | (next & 0x3F);
        ++at;
    }
    return value;
}

// The length of the well-formed UTF-8 character at `at` (1 to 4), or 0 where the bytes are not UTF-8: a
// stray or cut continuation, an overlong form, a UTF-16 surrogate, a code point past U+10FFFF.
constexpr std::size_t utf8_length_at(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || at + length > bytes.size()) return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(bytes[at + k]) & 0xC0) != 0x80) return 0;
    if (length > 2) {
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
            return 0;
    }
    return length;
}

// The UTF-8 bytes of a code point: 1 to 4 (every glyph above takes at most 3).
constexpr int utf8_encode(char32_t code_point, char* out) {
    if (code_point < 0x80) {
        out[0] = static_cast<char>(code_point);
        return 1;
    }
    if (code_point < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code_point >> 6));
        out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
        return 2;
    }
    if (code_point < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code_point >> 12));
        out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code_point >> 18));
    out[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 4;
}

inline std::string utf8(char32_t code_point) {
    char bytes[4];
    return std::string(bytes, static_cast<std::size_t>(utf8_encode(code_point, bytes)));
}

// Runtime conversion for texts that come from outside the source (test scripts): unknown characters dropped.
std::string cp437_from_utf8(std::string_view utf8);

// A UTF-8 string literal as a template argument, so its conversion happens at compile time.
template <std::size_t N>
struct Utf8Literal {
    char bytes[N]{};
    consteval Utf8Literal(const char (&text)[N]) {
        for (std::size_t i = 0; i < N; ++i) bytes[i] = text[i];
    }
    constexpr std::string_view view() const { return {bytes, N - 1}; }
};

// A constant text in code page 437 whose width in characters is part of its type.
template <std::size_t Width>
struct Cp437Text {
    static constexpr std::size_t width = Width;
    char text[Width + 1]{};
    constexpr operator const char*() const { return text; }
    constexpr operator std::string_view() const { return {text, Width}; }
};

namespace detail {
void character_missing_from_cp437();  // not constexpr: reaching it at compile time is the error message

template <Utf8Literal Source>
consteval std::size_t cp437_width() {
    std::size_t width = 0;
    for (std::size_t at = 0; at < Source.view().size(); ++width) next_code_point(Source.view(), at);
    return width;
}

template <Utf8Literal Source>
consteval Cp437Text<cp437_width<Source>()> convert() {
    Cp437Text<cp437_width<Source>()> result{};
    std::size_t out = 0;
    for (std::size_t at = 0; at < Source.view().size();) {
        const int code = cp437_code(next_code_point(Source.view(), at));
        if (code <= 0) character_missing_from_cp437();
        result.text[out++] = static_cast<char>(code);
    }
    return result;
}

template <Utf8Literal Source>
inline constexpr auto cp437_text = convert<Source>();
}  // namespace detail

inline namespace literals {
// "…"_cp is the code page 437 form of a UTF-8 literal, with static storage for the whole run.
template <Utf8Literal Source>
consteval const auto& operator""_cp() {
    return detail::cp437_text<Source>;
}
}  // namespace literals

}  // namespace console
