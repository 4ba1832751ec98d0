#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "console/keys.h"

namespace console {

// The keys a test types, as the key bytes the console will read, in order. A key arrives when the program
// waits for it, unless it is typed at a time of the virtual clock.
class KeyScript {
  public:
    KeyScript& text(std::string_view utf8);  // each character one key, in code page 437
    KeyScript& enter(int times = 1) { return repeat(enter_key, times); }
    KeyScript& escape(int times = 1) { return repeat(escape_key, times); }
    KeyScript& key(ScanCode code, int times = 1);
    KeyScript& up(int times = 1) { return key(ScanCode::up, times); }
    KeyScript& down(int times = 1) { return key(ScanCode::down, times); }
    KeyScript& left(int times = 1) { return key(ScanCode::left, times); }
    KeyScript& right(int times = 1) { return key(ScanCode::right, times); }
    KeyScript& byte(std::uint8_t key_byte) { return repeat(key_byte, 1); }
    // A click (or a touch) at that cell of the screen.
    KeyScript& click(int column, int row);
    // Bytes as a terminal sends them, decoded as the real terminal's keyboard would be; they arrive in one
    // burst, and an Esc left pending at the end is the Esc key.
    KeyScript& raw(std::string_view terminal_bytes);
    // Those keys arrive at that time (or, if a key before them arrives later, right after it).
    KeyScript& at(std::chrono::milliseconds time, const KeyScript& keys);

    const std::deque<std::uint8_t>& bytes() const { return bytes_; }
    // When the key byte at that index arrives; none when the program waits for it.
    std::optional<std::chrono::milliseconds> arrival(std::size_t index) const { return arrivals_[index]; }

  private:
    KeyScript& repeat(std::uint8_t key_byte, int times);
    void put(std::uint8_t key_byte, std::optional<std::chrono::milliseconds> arrival = std::nullopt);
    std::deque<std::uint8_t> bytes_;
    std::deque<std::optional<std::chrono::milliseconds>> arrivals_;
};

}  // namespace console
