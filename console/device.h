#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "console/cell_screen.h"
#include "console/keys.h"

namespace console {

// The outside world as the console sees it: somewhere to show the screen, keys, time and a speaker.
// The quiz runs on one device at a time, on one thread; a device is the only thing that waits.
class Device {
  public:
    virtual ~Device() = default;
    // Makes the outside world show exactly this screen: its cells, the cursor's position and shape. When it
    // returns, the screen is shown, or will be as soon as the outside world can show anything again (a
    // terminal too small or in the background); no cell of it is lost and nothing older is shown instead.
    virtual void show(const CellScreen& screen) = 0;
    // Waits for the next key byte: a character's code page 437 code, or 0 followed by a scan code (the two
    // bytes of one key). Keys come in the order they were typed. It never returns without a key: when input
    // ends for good, the run ends there (a real device gives back what it took and ends the process with
    // status 1; the scripted device throws ScriptEnded).
    virtual std::uint8_t read_key_byte() = 0;
    // Lets that much time pass. Keys that arrive meanwhile are kept for the reads that follow, in order, up
    // to the type-ahead's limit; the screen is not shown again unless the outside world lost it.
    virtual void sleep(std::chrono::milliseconds duration) = 0;
    // Starts a continuous tone of that many hertz; 0 stops it. It sounds until the next call.
    virtual void tone(int hertz) = 0;
    // Says a text (code page 437) to a person who follows the quiz with a screen reader rather than by
    // looking: what was just drawn, in reading order. A device with no such person ignores it.
    virtual void announce(std::string_view text) = 0;
    // Where the click read last was, on the screen (a cell outside it when it was beside the screen); a
    // device without a pointer has none.
    virtual ClickedCell last_click() const { return {}; }
    // The time on the device's clock, from any start: how long things took, never the time of day.
    virtual std::chrono::milliseconds clock() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

}  // namespace console
