#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/scripted_device.h"
#include "declara.h"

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
    std::vector<std::chrono::milliseconds> frame_times;
    std::vector<CellScreen> seen_by_reads;
};

inline std::string text_at(const CellScreen& screen, int column, int row, int width) {
    std::string text;
    for (int x = column; x < column + width; ++x) text += static_cast<char>(screen.at(x, row).character);
    return text;
}

inline bool all_in_attribute(const CellScreen& screen, int column, int row, int width,
                             std::uint8_t attribute) {
    for (int x = column; x < column + width; ++x) {
        if (screen.at(x, row).attribute != attribute) return false;
    }
    return true;
}

inline int changed_cells(const CellScreen& before, const CellScreen& after) {
    int changed = 0;
    for (std::size_t i = 0; i < before.cells().size(); ++i) changed += before.cells()[i] != after.cells()[i];
    return changed;
}

// Rows 10, 12, ... 18 carry the options; the bar is the one in white on red.
inline std::vector<int> bar_rows(const CellScreen& screen) {
    std::vector<int> rows;
    for (int row = 10; row <= 18; row += 2) {
        if (all_in_attribute(screen, 20, row, 40, 0x4F)) rows.push_back(row);
    }
    return rows;
}

// A table's cases print as their names rather than as raw bytes (bring it in with a using-declaration).
template <typename Case>
requires requires(const Case& c) { std::string_view{c.name}; }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override { console::attach(device); }
    const CellScreen& screen() { return console::screen(); }
    WatchingDevice device;
};

}  // namespace engine_test
