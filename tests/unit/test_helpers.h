#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/cell_screen.h"
#include "console/cp437.h"

// Helpers of the unit tests that read the cell screen back; they know nothing of the quiz.
namespace test_helpers {

// The characters of `width` cells of a row, from `column` on.
inline std::string text_at(const console::CellScreen& screen, int column, int row, int width) {
    std::string text;
    for (int x = column; x < column + width; ++x) text += static_cast<char>(screen.at(x, row).character);
    return text;
}

inline bool all_in_attribute(const console::CellScreen& screen, int column, int row, int width,
                             std::uint8_t attribute) {
    for (int x = column; x < column + width; ++x) {
        if (screen.at(x, row).attribute != attribute) return false;
    }
    return true;
}

inline int changed_cells(const console::CellScreen& before, const console::CellScreen& after) {
    int changed = 0;
    for (std::size_t i = 0; i < before.cells().size(); ++i) changed += before.cells()[i] != after.cells()[i];
    return changed;
}

// What a screen reader is told, part by part, in UTF-8 and without the padding of the quiz's fields.
inline std::vector<std::string> said(const std::vector<std::string>& parts) {
    std::vector<std::string> texts;
    for (const std::string& part : parts) {
        std::string text;
        for (const char c : part)
            if (c != ' ' || (!text.empty() && text.back() != ' '))
                text += console::utf8(console::cp437_glyphs[static_cast<std::uint8_t>(c)]);
        if (!text.empty() && text.back() == ' ') text.pop_back();
        texts.push_back(text);
    }
    return texts;
}

// A table's cases print as their names rather than as raw bytes (bring it in with a using-declaration in
// the namespace of the case's type).
template <typename Case>
requires requires(const Case& c) { std::string_view{c.name}; }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

}  // namespace test_helpers
