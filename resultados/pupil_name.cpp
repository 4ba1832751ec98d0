/*
 * Checks the names typed for pupils and classes, and reduces a name to a key in which case and
 * spacing no longer count. Both checks run through one template, which trims, decodes the UTF-8
 * and asks a callback about each character, stopping at the first objection. The key is built
 * apart from the checks, in one of two ways chosen at compile time: with ICU accents are dropped
 * too, without it they stay, so keys from the two builds can differ.
 */
#include "resultados/pupil_name.h"

#include <locale.h>
#include <wctype.h>
#ifdef TRIVEL_HAS_ICU
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#endif

#include "console/cp437.h"

namespace resultados {
namespace {

// Letters as Unicode classes them, through the C library's UTF-8 locale; without it, the Latin ones.
bool is_letter(char32_t c) {
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (c >= 0x300 && c <= 0x36F) return true;  // combining accents, as typed on some keyboards
    if (unicode != locale_t{}) return iswalpha_l(static_cast<wint_t>(c), unicode) != 0;
    // U+00D7 and U+00F7 are the multiplication and division signs, which sit among the accented
    // letters.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

bool allowed(char32_t c) {
    return is_letter(c) || (c >= '0' && c <= '9') || c == ' ' || c == '.' || c == '-' || c == '\'';
}

NameCheck refused(std::string problem) { return {false, {}, std::move(problem)}; }

bool printable(char32_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0); }

// The name trimmed and checked character by character against `fits`, which says what is wrong with one.
template <typename Fits>
NameCheck check_name(std::string_view typed, std::size_t most, Fits fits) {
    // Only the plain space is trimmed; a tab at either end stays and goes to `fits`.
    const std::size_t first = typed.find_first_not_of(' ');
    if (first == std::string_view::npos) return refused("Escriba un nombre");
    const std::string_view name = typed.substr(first, typed.find_last_not_of(' ') - first + 1);
    // Counts code points, not bytes: "ñ" is one, but "n" with a combining tilde is two.
    std::size_t characters = 0;
    for (std::size_t at = 0; at < name.size(); ++characters) {
        const std::size_t length = console::utf8_length_at(name, at);
        if (length == 0) return refused("El nombre tiene bytes que no son texto UTF-8");
        // The decoder gets its own cursor, so `at` still marks the character's first byte for
        // `substr`.
        std::size_t next = at;
        if (std::string problem = fits(console::next_code_point(name, next), name.substr(at, length));
            !problem.empty())
            return refused(std::move(problem));
        at += length;
    }
    // Checked after the loop, so a bad character is reported before excess length.
    if (characters > most) return refused("El nombre tiene más de " + std::to_string(most) + " caracteres");
    return {true, std::string(name), {}};
}

}  // namespace

NameCheck check_pupil_name(std::string_view typed) {
    return check_name(typed, max_pupil_name, [](char32_t c, std::string_view bytes) -> std::string {
        if (allowed(c)) return {};
        return "El nombre solo puede llevar letras, cifras, espacios y los signos . - ' (no «" +
               std::string(bytes) + "»)";
    });
}

#ifdef TRIVEL_HAS_ICU
std::string name_key(std::string_view name) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* decomposition = icu::Normalizer2::getNFDInstance(error);
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    // Decomposing splits "é" into "e" and a combining accent, which the loop can then drop.
    if (U_SUCCESS(error)) text = decomposition->normalize(text, error);
    text.foldCase();
    icu::UnicodeString bare;
    bool space = true;  // at the start, so leading spaces go too
    for (int32_t at = 0; at < text.length(); at = text.moveIndex32(at, 1)) {
        const UChar32 c = text.char32At(at);
        // A skipped mark leaves `space` as it was. "  José  Luis " becomes "jose luis".
        if (u_charType(c) == U_NON_SPACING_MARK || (c == ' ' && space)) continue;
        space = c == ' ';
        bare.append(c);
    }
    // Runs are already collapsed, so at most one space trails.
    if (space && bare.length() > 0) bare.truncate(bare.length() - 1);
    std::string key;
    bare.toUTF8String(key);
    return key;
}
#else
// Without ICU, case aside only, through the C library's UTF-8 locale.
std::string name_key(std::string_view name) {
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    std::string key;
    bool space = true;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = console::utf8_length_at(name, at);
        // Malformed UTF-8 gives back the whole name unchanged, discarding the key built so far.
        if (length == 0) return std::string(name);
        std::size_t next = at;
        char32_t c = console::next_code_point(name, next);
        at += length;
        if (c == ' ' && space) continue;
        space = c == ' ';
        if (unicode != locale_t{}) c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), unicode));
        key += console::utf8(c);
    }
    if (space && !key.empty()) key.pop_back();
    return key;
}
#endif

// Looser than the pupil check: "3/B" passes, a tab does not.
NameCheck check_class_name(std::string_view typed) {
    return check_name(typed, max_class_name, [](char32_t c, std::string_view) -> std::string {
        return printable(c) ? "" : "El nombre lleva caracteres de control";
    });
}

}  // namespace resultados
