#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace console {

// One character cell: a code page 437 byte and an attribute byte (background x 16 + foreground).
struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;
    int foreground() const { return attribute & 0x0F; }
    int background() const { return (attribute >> 4) & 0x07; }  // bit 7 would blink: never shown
    friend bool operator==(const Cell&, const Cell&) = default;
};

// The cursor's scan lines inside a cell; a first line with bit 5 set (32) hides it.
struct CursorShape {
    int first_line = 12;
    int last_line = 13;
    bool visible() const { return (first_line & 0x20) == 0; }
    // A few scan lines at the foot of the cell are an underline; anything taller is a block.
    bool underline() const { return first_line <= last_line && last_line - first_line <= 2; }
    friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

// The 80 x 25 text screen as plain data, with every write, wrap, scroll, clear and copy rule of the console.
class CellScreen {
  public:
    static constexpr int columns = 80;
    static constexpr int rows = 25;
    static constexpr std::size_t cell_count = static_cast<std::size_t>(columns) * rows;
    static constexpr std::uint8_t normal_attribute = 0x07;  // light grey on black, blink cleared

    CellScreen();

    const Cell& at(int column, int row) const { return cells_[index(column, row)]; }
    const std::array<Cell, cell_count>& cells() const { return cells_; }
    std::uint8_t attribute() const { return attribute_; }
    int cursor_column() const { return column_; }
    int cursor_row() const { return row_; }
    CursorShape cursor_shape() const { return cursor_shape_; }

    void clear();
    void set_foreground(int colour);
    void set_background(int colour);
    void set_attribute(std::uint8_t attribute) { attribute_ = attribute; }
    void move_cursor(int column, int row);
    void set_cursor_shape(CursorShape shape) { cursor_shape_ = shape; }
    void put(std::uint8_t character);
    void write(const char* text);
    // Rectangle copies, two bytes a cell (character, attribute), row by row; false (and nothing copied)
    // when the rectangle does not lie on the screen.
    bool copy_out(int left, int top, int right, int bottom, void* destination) const;
    bool copy_in(int left, int top, int right, int bottom, const void* source);

    friend bool operator==(const CellScreen&, const CellScreen&) = default;

  private:
    static std::size_t index(int column, int row) {
        return static_cast<std::size_t>(row - 1) * columns + static_cast<std::size_t>(column - 1);
    }
    static bool on_screen(int column, int row) {
        return column >= 1 && column <= columns && row >= 1 && row <= rows;
    }
    static bool valid_rectangle(int left, int top, int right, int bottom) {
        return on_screen(left, top) && on_screen(right, bottom) && left <= right && top <= bottom;
    }
    void scroll_up();

    std::array<Cell, cell_count> cells_{};
    std::uint8_t attribute_ = normal_attribute;
    int column_ = 1;
    int row_ = 1;
    CursorShape cursor_shape_{};
};

}  // namespace console
