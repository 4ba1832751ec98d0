#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/device.h"
#include "console/key_queue.h"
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
// Keys typed at a time wait in the same queue as the terminal's, as the clock passes that time.
class ScriptedDevice : public Device {
  public:
    explicit ScriptedDevice(const KeyScript& script = {});

    void show(const CellScreen& screen) override;
    // Waits for a timed key by moving the clock on to it.
    std::uint8_t read_key_byte() override;
    void sleep(std::chrono::milliseconds duration) override;
    void tone(int hertz) override;
    void announce(std::string_view text) override { announcements_.emplace_back(text); }
    std::chrono::milliseconds clock() const override { return now_; }
    ClickedCell last_click() const override { return waiting_.last_click(); }

    void type(const KeyScript& script);  // more keys after those already typed
    std::chrono::milliseconds now() const { return now_; }
    const std::vector<PlayedTone>& tones() const { return tones_; }
    const std::vector<CellScreen>& frames() const { return frames_; }
    // Every text announced, one per call, as code page 437 bytes.
    const std::vector<std::string>& announcements() const { return announcements_; }
    // Keys not read yet, two-byte keys counted once.
    std::size_t keys_left() const;
    // The most keys that were ever waiting in the queue at once.
    std::size_t most_keys_waiting() const { return most_waiting_; }

  private:
    struct Typed {
        std::uint8_t byte;
        std::optional<std::chrono::milliseconds> arrival;
    };
    void arrive_due_keys();
    void arrive_next_key();
    std::size_t key_length(std::size_t index) const;

    std::deque<Typed> typed_;  // not arrived yet
    KeyQueue waiting_;
    std::size_t most_waiting_ = 0;
    std::chrono::milliseconds now_{0};
    std::vector<PlayedTone> tones_;
    std::vector<CellScreen> frames_;
    std::vector<std::string> announcements_;
};

}  // namespace console
