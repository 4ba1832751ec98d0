/*
 * Keeps a text screen in memory as cells of a character and an attribute byte, the foreground in
 * its low four bits and the background in the next three. Text goes through put, which uses the
 * current attribute and moves the cursor, counted from 1. copy_out and copy_in exchange rectangles
 * as pairs of bytes, so one restores what the other saved.
 */
#include "console/cell_screen.h"

#include <algorithm>

namespace console {

CellScreen::CellScreen() { cells_.fill(Cell{' ', normal_attribute}); }

void CellScreen::clear() {
    cells_.fill(Cell{' ', attribute_});
    column_ = 1;
    row_ = 1;
}

void CellScreen::set_foreground(int colour) {
    attribute_ = static_cast<std::uint8_t>((attribute_ & 0xF0) | (colour & 0x0F));
}

// Only three bits of background: 14 asks for yellow and gets brown, as on the real hardware.
void CellScreen::set_background(int colour) {
    // The mask keeps the foreground and the top bit: 14 & 7 is 6, stored as 0x60.
    attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | ((colour & 0x07) << 4));
}

void CellScreen::move_cursor(int column, int row) {
    if (!on_screen(column, row)) return;
    column_ = column;
    row_ = row;
}

void CellScreen::put(std::uint8_t character) {
    cells_[index(column_, row_)] = Cell{character, attribute_};
    if (++column_ <= columns) return;
    column_ = 1;
    if (++row_ <= rows) return;
    // Past the last cell the cursor stays on the bottom row and the contents move up.
    row_ = rows;
    scroll_up();
}

void CellScreen::write(const char* text) {
    for (; *text != '\0'; ++text) put(static_cast<std::uint8_t>(*text));
}

void CellScreen::scroll_up() {
    std::copy(cells_.begin() + columns, cells_.end(), cells_.begin());
    std::fill(cells_.end() - columns, cells_.end(), Cell{' ', attribute_});
}

bool CellScreen::copy_out(int left, int top, int right, int bottom, void* destination) const {
    // The destination needs two bytes for each cell; a bad rectangle leaves it untouched.
    if (!valid_rectangle(left, top, right, bottom)) return false;
    auto* out = static_cast<std::uint8_t*>(destination);
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            const Cell& cell = at(column, row);
            *out++ = cell.character;
            *out++ = cell.attribute;
        }
    }
    return true;
}

bool CellScreen::copy_in(int left, int top, int right, int bottom, const void* source) {
    if (!valid_rectangle(left, top, right, bottom)) return false;
    const auto* in = static_cast<const std::uint8_t*>(source);
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            Cell& cell = cells_[index(column, row)];
            cell.character = *in++;
            cell.attribute = *in++;
        }
    }
    return true;
}

}  // namespace console
