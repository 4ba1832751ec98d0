#include "resultados/pupil_name.h"

#include <locale.h>
#include <wctype.h>
#ifdef TRIVEL_HAS_ICU
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>
#endif

#include <cstdio>

#include "console/cp437.h"

namespace resultados {
namespace {

// What each character of a name is, for the rules of a name.
enum class Kind { letter, mark, digit, sign, invisible, other };

#ifdef TRIVEL_HAS_ICU
// Letters, marks and the characters that show nothing as Unicode classes them.
Kind kind_of(char32_t c) {
    const auto code = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(code, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return Kind::invisible;
    if ((U_GET_GC_MASK(code) & U_GC_L_MASK) != 0) return Kind::letter;
    if ((U_GET_GC_MASK(code) & U_GC_M_MASK) != 0) return Kind::mark;
    return Kind::other;
}

// One spelling of each accented letter however it was typed: "é" as one character or as "e" and its accent.
std::string composed(std::string_view name) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* composition = icu::Normalizer2::getNFCInstance(error);
    if (U_FAILURE(error)) return std::string(name);
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    std::string out;
    composition->normalize(text, error).toUTF8String(out);
    return U_SUCCESS(error) ? out : std::string(name);
}
#else
// Without ICU, through the C library's UTF-8 locale: the combining accents of Latin scripts are the only
// marks, and the fillers that show nothing are listed.
Kind kind_of(char32_t c) {
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (c == 0xAD || c == 0x34F || c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 ||
        (c >= 0x200B && c <= 0x200F) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF)
        return Kind::invisible;
    if (c >= 0x300 && c <= 0x36F) return Kind::mark;
    if (unicode != locale_t{})
        return iswalpha_l(static_cast<wint_t>(c), unicode) != 0 ? Kind::letter : Kind::other;
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7)
               ? Kind::letter
               : Kind::other;
}

std::string composed(std::string_view name) { return std::string(name); }
#endif

Kind classify(char32_t c) {
    if (c >= '0' && c <= '9') return Kind::digit;
    if (c == ' ' || c == '.' || c == '-' || c == '\'') return Kind::sign;
    return kind_of(c);
}

// A letter may carry two accents; more pile up over the line above, and alone they are no name.
constexpr int most_marks_on_a_letter = 2;

NameCheck refused(std::string problem) { return {false, {}, std::move(problem)}; }

bool printable(char32_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0); }

bool valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = console::utf8_length_at(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string hex(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// The name trimmed and checked character by character against `fits`, which says what is wrong with one.
template <typename Fits>
NameCheck check_name(std::string_view typed, std::size_t most, Fits fits) {
    const std::size_t first = typed.find_first_not_of(' ');
    if (first == std::string_view::npos) return refused(std::string(name_missing));
    const std::string_view name = typed.substr(first, typed.find_last_not_of(' ') - first + 1);
    if (!valid_utf8(name)) return refused("El nombre tiene caracteres no válidos");
    std::size_t characters = 0;
    for (std::size_t at = 0; at < name.size(); ++characters) {
        const std::size_t length = console::utf8_length_at(name, at);
        std::size_t next = at;
        if (std::string problem = fits(console::next_code_point(name, next), name.substr(at, length));
            !problem.empty())
            return refused(std::move(problem));
        at += length;
    }
    if (characters > most) return refused("El nombre tiene más de " + std::to_string(most) + " caracteres");
    return {true, std::string(name), {}};
}

}  // namespace

NameCheck check_pupil_name(std::string_view typed) {
    if (!valid_utf8(typed)) return refused("El nombre tiene caracteres no válidos");
    int marks = -1;  // on the letter before; none where a mark cannot go
    bool letter_or_digit = false;
    NameCheck check = check_name(composed(typed), max_pupil_name, [&](char32_t c, std::string_view bytes) {
        const Kind kind = classify(c);
        if (kind == Kind::mark) {
            if (marks < 0) return std::string("El nombre lleva un acento que no va sobre ninguna letra");
            if (++marks > most_marks_on_a_letter)
                return std::string("El nombre lleva más de dos acentos sobre una letra");
            return std::string();
        }
        marks = kind == Kind::letter ? 0 : -1;
        letter_or_digit = letter_or_digit || kind == Kind::letter || kind == Kind::digit;
        if (kind == Kind::invisible) return "El nombre lleva un carácter que no se ve (" + hex(c) + ")";
        if (kind == Kind::other)
            return "El nombre solo puede llevar letras, cifras, espacios y los signos «.», «-» y «'» (no «" +
                   std::string(bytes) + "»)";
        return std::string();
    });
    if (check.ok && !letter_or_digit) return refused("El nombre necesita al menos una letra o una cifra");
    return check;
}

#ifdef TRIVEL_HAS_ICU
std::string name_key(std::string_view name) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* decomposition = icu::Normalizer2::getNFDInstance(error);
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    if (U_SUCCESS(error)) text = decomposition->normalize(text, error);
    text.foldCase();
    icu::UnicodeString bare;
    bool space = true;  // at the start, so leading spaces go too
    for (int32_t at = 0; at < text.length(); at = text.moveIndex32(at, 1)) {
        const UChar32 c = text.char32At(at);
        if (u_charType(c) == U_NON_SPACING_MARK || (c == ' ' && space)) continue;
        space = c == ' ';
        bare.append(c);
    }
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

#ifdef TRIVEL_HAS_ICU
namespace {

// Its tests of one name are safe from many threads at once.
const USpoofChecker* spoof_checker() {
    static const USpoofChecker* const checker = [] {
        UErrorCode error = U_ZERO_ERROR;
        USpoofChecker* opened = uspoof_open(&error);
        return U_SUCCESS(error) ? opened : nullptr;
    }();
    return checker;
}

std::string skeleton(const std::string& text) {
    const USpoofChecker* checker = spoof_checker();
    if (checker == nullptr) return text;
    std::string out(text.size() * 4 + 16, '\0');
    for (int tries = 0; tries < 2; ++tries) {
        UErrorCode error = U_ZERO_ERROR;
        const int32_t length =
            uspoof_getSkeletonUTF8(checker, 0, text.data(), static_cast<int32_t>(text.size()), out.data(),
                                   static_cast<int32_t>(out.size()), &error);
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<std::size_t>(length) + 1);
            continue;
        }
        if (U_FAILURE(error)) return text;
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return text;
}

// In capitals, since more letters look alike there: «В» in Cyrillic is «B», but «в» is not «b».
std::string capitals(const std::string& text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    std::string out;
    unicode.toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace

std::string class_key(std::string_view name) { return skeleton(capitals(name_key(name))); }
#else
std::string class_key(std::string_view name) { return name_key(name); }
#endif

// Looser than the pupil check: "3/B" passes, a tab does not.
NameCheck check_class_name(std::string_view typed) {
    return check_name(typed, max_class_name, [](char32_t c, std::string_view) -> std::string {
        return printable(c) ? "" : "El nombre lleva caracteres de control";
    });
}

}  // namespace resultados
