#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The screen as a page holds it, from the cells messages it is sent (aula/PROTOCOL.md): for the server's
// tests and its load benchmark. A run cut short by the end of its message is taken as far as it goes.
class PageScreen {
  public:
    void apply(std::string_view message) {
        for (std::size_t at = 1; at + 4 <= message.size();) {
            const int row = static_cast<std::uint8_t>(message[at]);
            const int column = static_cast<std::uint8_t>(message[at + 1]);
            const auto attribute = static_cast<std::uint8_t>(message[at + 2]);
            const int count = static_cast<std::uint8_t>(message[at + 3]);
            at += 4;
            for (int i = 0; i < count && row < rows && column + i < columns &&
                            at + static_cast<std::size_t>(i) < message.size();
                 ++i) {
                characters_[row * columns + column + i] = message[at + static_cast<std::size_t>(i)];
                attributes_[row * columns + column + i] = attribute;
            }
            at += static_cast<std::size_t>(count);
        }
    }

    // Row r (0-24), as code page 437 bytes.
    std::string row(int r) const { return std::string(characters_ + r * columns, columns); }
    std::uint8_t attribute(int r, int c) const { return attributes_[r * columns + c]; }

  private:
    static constexpr int rows = 25;
    static constexpr int columns = 80;
    char characters_[rows * columns]{};
    std::uint8_t attributes_[rows * columns]{};
};
