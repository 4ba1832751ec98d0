#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/cell_screen.h"

// The screen as a page holds it, from the cells messages it is sent (aula/PROTOCOL.md): for the page
// device's tests, the server's tests and its load benchmark.
class PageScreen {
  public:
    using Cells = std::array<console::Cell, console::CellScreen::cell_count>;

    // Applies a cells message as the page does, and keeps the announcement it ends with, if any. False
    // when it is not one or is not well formed: the runs before the fault are applied, nothing past it.
    bool apply(std::string_view message) {
        constexpr char cells_kind = 0x02;
        constexpr int announcement_mark = 0xFF;
        said_.clear();
        if (message.empty() || message[0] != cells_kind) return false;
        for (std::size_t at = 1; at < message.size();) {
            const int row = static_cast<std::uint8_t>(message[at]);
            if (row == announcement_mark) {
                said_ = message.substr(at + 1);
                return !said_.empty() && said_.size() <= 1024;
            }
            if (at + 4 > message.size()) return false;
            const int column = static_cast<std::uint8_t>(message[at + 1]);
            const auto attribute = static_cast<std::uint8_t>(message[at + 2]);
            const int count = static_cast<std::uint8_t>(message[at + 3]);
            at += 4;
            if (row >= rows || count == 0 || column + count > columns ||
                at + static_cast<std::size_t>(count) > message.size())
                return false;
            for (int i = 0; i < count; ++i) {
                cells_[static_cast<std::size_t>(row * columns + column + i)] = {
                    static_cast<std::uint8_t>(message[at + static_cast<std::size_t>(i)]), attribute};
            }
            at += static_cast<std::size_t>(count);
        }
        return true;
    }

    const Cells& cells() const { return cells_; }
    // What the last cells message applied said, if anything.
    const std::string& said() const { return said_; }
    // Row r (0-24), as code page 437 bytes.
    std::string row(int r) const {
        std::string text;
        for (int c = 0; c < columns; ++c) text += static_cast<char>(at(r, c).character);
        return text;
    }
    std::uint8_t attribute(int r, int c) const { return at(r, c).attribute; }

  private:
    static constexpr int rows = console::CellScreen::rows;
    static constexpr int columns = console::CellScreen::columns;
    const console::Cell& at(int r, int c) const { return cells_[static_cast<std::size_t>(r * columns + c)]; }

    Cells cells_{};
    std::string said_;
};
