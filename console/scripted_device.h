#pragma once

#include <chrono>
#include <deque>
#include <stdexcept>
#include <vector>

#include "console/device.h"
#include "console/key_script.h"

namespace console {

// Thrown by a key read once the script has no key left, so a test that waits for more keys ends at once.
struct ScriptEnded : std::runtime_error {
    ScriptEnded() : std::runtime_error("the key script has run out") {}
};

// A tone the speaker played: its pitch, when it started and how long it lasted (on the virtual clock).
struct PlayedTone {
    int hertz;
    std::chrono::milliseconds start;
    std::chrono::milliseconds duration;  // -1 ms while it still sounds
    friend bool operator==(const PlayedTone&, const PlayedTone&) = default;
};

// The device of the tests: keys from a script, a virtual clock, a log of tones and of every frame shown.
class ScriptedDevice : public Device {
  public:
    explicit ScriptedDevice(const KeyScript& script = {});

    void show(const CellScreen& screen) override;
    std::uint8_t read_key_byte() override;
    void sleep(std::chrono::milliseconds duration) override { now_ += duration; }
    void tone(int hertz) override;

    void type(const KeyScript& script);  // more keys at the end of the queue
    std::chrono::milliseconds now() const { return now_; }
    const std::vector<PlayedTone>& tones() const { return tones_; }
    const std::vector<CellScreen>& frames() const { return frames_; }
    std::size_t keys_left() const { return keys_.size(); }

  private:
    std::deque<std::uint8_t> keys_;
    std::chrono::milliseconds now_{0};
    std::vector<PlayedTone> tones_;
    std::vector<CellScreen> frames_;
};

}  // namespace console
