#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "console/scripted_device.h"
#include "menu_view.h"
#include "src/declara.h"
#include "test_helpers.h"

namespace engine_test {

using console::CellScreen;

// A small topic; its answers are the options shown as 2, 3 and 5.
inline constexpr tema sample_topic{
    {
        pregunta(" ¿Qué planeta está más cerca del Sol?     "_cp,
                 " Elija uno de estos cinco planetas.       "_cp,
                 " 1. Venus                               "_cp, " 2. Mercurio                            "_cp,
                 " 3. Marte                               "_cp, " 4. Júpiter                             "_cp,
                 " 5. Saturno                             "_cp),
        pregunta(" ¿Cuántas patas tiene una araña?          "_cp,
                 "                                          "_cp,
                 " 1. Seis                                "_cp, " 2. Diez                                "_cp,
                 " 3. Ocho                                "_cp, " 4. Cuatro                              "_cp,
                 " 5. Doce                                "_cp),
        pregunta(" ¿En qué país está la ciudad de Lima?     "_cp,
                 " Es la capital de ese país.               "_cp,
                 " 1. Chile                               "_cp, " 2. Bolivia                             "_cp,
                 " 3. Ecuador                             "_cp, " 4. Colombia                            "_cp,
                 " 5. Perú                                "_cp),
    },
    {{1}, {2}, {4}},
};

// The scripted device that also keeps what the screen showed at each key read and when each frame came.
class WatchingDevice : public console::ScriptedDevice {
  public:
    void show(const CellScreen& screen) override {
        ScriptedDevice::show(screen);
        frame_times.push_back(now());
    }
    // A key read always shows the screen first, so the last frame is what the pupil saw when typing.
    std::uint8_t read_key_byte() override {
        seen_by_reads.push_back(frames().back());
        return ScriptedDevice::read_key_byte();
    }
    // The key reads from `from` on whose screen passes `test`, as indices into seen_by_reads: picked by what
    // they show, since a key takes one read or two.
    template <typename Test>
    std::vector<std::size_t> reads_showing(Test test, std::size_t from = 0) const {
        std::vector<std::size_t> found;
        for (std::size_t k = from; k < seen_by_reads.size(); ++k) {
            if (test(seen_by_reads[k])) found.push_back(k);
        }
        return found;
    }
    std::vector<std::chrono::milliseconds> frame_times;
    std::vector<CellScreen> seen_by_reads;
};

using test_helpers::all_in_attribute;
using test_helpers::changed_cells;
using test_helpers::text_at;

// Rows 10, 12, ... 18 carry the options; the bar is the one in white on red.
inline std::vector<int> bar_rows(const CellScreen& screen) {
    std::vector<int> rows;
    for (int row = 10; row <= 18; row += 2) {
        if (all_in_attribute(screen, 20, row, 40, white_on_red)) rows.push_back(row);
    }
    return rows;
}

// Whether the bar is on the option of that row, and on no other.
inline auto bar_on(int row) {
    return [row](const CellScreen& screen) { return bar_rows(screen) == std::vector<int>{row}; };
}

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override { console::attach(device); }
    const CellScreen& screen() { return console::screen(); }
    WatchingDevice device;
};

}  // namespace engine_test
