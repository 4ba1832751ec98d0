#include "console/scripted_device.h"

#include <algorithm>

namespace console {

ScriptedDevice::ScriptedDevice(const KeyScript& script) { type(script); }

void ScriptedDevice::show(const CellScreen& screen) { frames_.push_back(screen); }

std::uint8_t ScriptedDevice::read_key_byte() {
    arrive_due_keys();
    if (waiting_.empty()) {
        if (typed_.empty()) throw ScriptEnded();
        // A timed key pulls the clock forward, from 200 ms to 500 for one due at 500; an untimed
        // key leaves it alone.
        if (const auto arrival = typed_.front().arrival) now_ = std::max(now_, *arrival);
        arrive_next_key();
        arrive_due_keys();
    }
    const std::uint8_t key = waiting_.front();
    waiting_.pop_front();
    return key;
}

void ScriptedDevice::sleep(std::chrono::milliseconds duration) {
    now_ += duration;
    arrive_due_keys();
}

void ScriptedDevice::tone(int hertz) {
    // A negative duration marks a tone still sounding: begun at 100 ms and stopped at 150, it gets
    // 50.
    if (!tones_.empty() && tones_.back().duration.count() < 0) {
        tones_.back().duration = now_ - tones_.back().start;
    }
    if (hertz > 0) tones_.push_back(PlayedTone{hertz, now_, std::chrono::milliseconds{-1}});
}

void ScriptedDevice::type(const KeyScript& script) {
    for (std::size_t i = 0; i < script.bytes().size(); ++i)
        typed_.push_back({script.bytes()[i], script.arrival(i)});
}

std::size_t ScriptedDevice::keys_left() const {
    std::size_t keys = waiting_.size();
    for (std::size_t i = 0; i < typed_.size(); i += key_length(i)) ++keys;
    return keys;
}

// A character is one byte, a key without one two (0 and its scan code), a click four (and its cell).
std::size_t ScriptedDevice::key_length(std::size_t index) const {
    if (typed_[index].byte != 0 || index + 1 == typed_.size()) return 1;
    return typed_[index + 1].byte == scan_byte(ScanCode::click) ? 4 : 2;
}

// Keys arrive in the order they were typed: one left for whenever the program waits holds back the timed
// keys after it.
void ScriptedDevice::arrive_due_keys() {
    while (!typed_.empty() && typed_.front().arrival && *typed_.front().arrival <= now_) arrive_next_key();
}

void ScriptedDevice::arrive_next_key() {
    for (std::size_t i = std::min(key_length(0), typed_.size()); i > 0; --i) {
        waiting_.push_back(typed_.front().byte);
        typed_.pop_front();
    }
    most_waiting_ = std::max(most_waiting_, waiting_.size());
}

}  // namespace console
