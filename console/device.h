#pragma once

#include <chrono>
#include <cstdint>

#include "console/cell_screen.h"

namespace console {

// The outside world as the console sees it: somewhere to show the screen, keys, time and a speaker.
class Device {
  public:
    virtual ~Device() = default;
    // Makes the outside world show exactly this screen (cells, cursor position and shape).
    virtual void show(const CellScreen& screen) = 0;
    // Waits for the next key byte: a character's code, or 0 followed by a scan code.
    virtual std::uint8_t read_key_byte() = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
    // Starts a continuous tone of that many hertz; 0 stops it.
    virtual void tone(int hertz) = 0;
};

}  // namespace console
