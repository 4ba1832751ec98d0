#include "resultados/pupil_name.h"

#include <locale.h>
#include <wctype.h>

#include "console/cp437.h"

namespace resultados {
namespace {

// Letters as Unicode classes them, through the C library's UTF-8 locale; without it, the Latin ones.
bool is_letter(char32_t c) {
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (c >= 0x300 && c <= 0x36F) return true;  // combining accents, as typed on some keyboards
    if (unicode != locale_t{}) return iswalpha_l(static_cast<wint_t>(c), unicode) != 0;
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
    const std::size_t first = typed.find_first_not_of(' ');
    if (first == std::string_view::npos) return refused("Escriba un nombre");
    const std::string_view name = typed.substr(first, typed.find_last_not_of(' ') - first + 1);
    std::size_t characters = 0;
    for (std::size_t at = 0; at < name.size(); ++characters) {
        const std::size_t length = console::utf8_length_at(name, at);
        if (length == 0) return refused("El nombre tiene bytes que no son texto UTF-8");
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
    return check_name(typed, max_pupil_name, [](char32_t c, std::string_view bytes) -> std::string {
        if (allowed(c)) return {};
        return "El nombre solo puede llevar letras, cifras, espacios y los signos . - ' (no «" +
               std::string(bytes) + "»)";
    });
}

NameCheck check_class_name(std::string_view typed) {
    return check_name(typed, max_class_name, [](char32_t c, std::string_view) -> std::string {
        return printable(c) ? "" : "El nombre lleva caracteres de control";
    });
}

}  // namespace resultados
