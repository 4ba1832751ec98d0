#pragma once

#include <string>
#include <string_view>

namespace resultados {

inline constexpr std::size_t max_pupil_name = 30;  // characters, not bytes

// A pupil's name as typed, trimmed, composed (NFC) and checked: 1 to 30 characters, letters of any language
// with at most two accents (combining marks) each, digits, spaces and . - ', and at least one letter or
// digit; nothing that shows nothing (U+3164, U+200B). The name is returned in `name`; otherwise the reason,
// in Spanish, to show the pupil.
struct NameCheck {
    bool ok = false;
    std::string name;
    std::string problem;
};
NameCheck check_pupil_name(std::string_view typed);
inline constexpr std::string_view name_missing = "Escriba un nombre";  // the problem when none was typed

// A name as two spellings of it compare, whichever store holds it: case, accents and runs of spaces aside
// ("  JOSÉ  Pérez" and "jose perez" are one name).
std::string name_key(std::string_view name);

// A name as a class tells its pupils apart, on one server or several: its name_key, and letters that look
// alike taken for one (the confusable skeleton of Unicode's security mechanisms), «Аna» in Cyrillic being
// «Ana». The classroom keeps its seats and bars under it, so a pupil's deletion finds them by it too.
std::string class_key(std::string_view name);

inline constexpr std::size_t max_class_name = 60;
// A class's name: trimmed, 1 to 60 characters of UTF-8 text, no control characters.
NameCheck check_class_name(std::string_view typed);

}  // namespace resultados
