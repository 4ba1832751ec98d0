#include "console/scripted_device.h"

namespace console {

ScriptedDevice::ScriptedDevice(const KeyScript& script) { type(script); }

void ScriptedDevice::show(const CellScreen& screen) { frames_.push_back(screen); }

std::uint8_t ScriptedDevice::read_key_byte() {
    if (keys_.empty()) throw ScriptEnded();
    const std::uint8_t key = keys_.front();
    keys_.pop_front();
    return key;
}

void ScriptedDevice::tone(int hertz) {
    if (!tones_.empty() && tones_.back().duration.count() < 0) {
        tones_.back().duration = now_ - tones_.back().start;
    }
    if (hertz > 0) tones_.push_back(PlayedTone{hertz, now_, std::chrono::milliseconds{-1}});
}

void ScriptedDevice::type(const KeyScript& script) {
    keys_.insert(keys_.end(), script.bytes().begin(), script.bytes().end());
}

}  // namespace console
