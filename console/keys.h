#pragma once

#include <cstdint>

// The keys as the console delivers them: a character key is its code page 437 code; a key without a
// character is 0 followed by its scan code, as the PC keyboard numbers it.
namespace console {

inline constexpr std::uint8_t backspace_key = 8;
inline constexpr std::uint8_t enter_key = 13;
inline constexpr std::uint8_t escape_key = 27;

enum class ScanCode : std::uint8_t {
    ctrl_at = 3,
    shift_tab = 15,
    f1 = 59,
    f2 = 60,
    f3 = 61,
    f4 = 62,
    f5 = 63,
    f6 = 64,
    f7 = 65,
    f8 = 66,
    f9 = 67,
    f10 = 68,
    home = 71,
    up = 72,
    page_up = 73,
    left = 75,
    right = 77,
    end = 79,
    down = 80,
    page_down = 81,
    insert = 82,
    del = 83,
    f11 = 133,
    f12 = 134,
    // No key of a keyboard: a pointer pressed on a cell (a click in a terminal, a touch on the page). No
    // character key is 127 either (the decoder makes DEL Backspace), so the quiz can never take one for it.
    click = 127,
};

// The cell a click was at, 1-based as the console counts; 0 and 0 when there was none.
struct ClickedCell {
    int column = 0;
    int row = 0;
    friend bool operator==(const ClickedCell&, const ClickedCell&) = default;
};

constexpr std::uint8_t scan_byte(ScanCode code) { return static_cast<std::uint8_t>(code); }

}  // namespace console
