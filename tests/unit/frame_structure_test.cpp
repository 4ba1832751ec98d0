#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "banco.h"
#include "console/console.h"
#include "console/renderer.h"
#include "console/scripted_device.h"
#include "console/terminal_device.h"
#include "menu2.h"
#include "terminal_model.h"

namespace {

using console::CellScreen;
using console::KeyScript;

// The question screen as shown before each key: the bar on option 1, then down five times (wrapping from 5
// to 1) and up once (wrapping from 1 to 5).
std::vector<CellScreen> bar_frames() {
    console::ScriptedDevice device(KeyScript{}.down(5).up().enter());
    console::attach(device);
    textbackground(0);
    clrscr();
    opcion_pregunta(temas_geografi[0].pregunta, 19, 8, 0);
    std::vector<CellScreen> frames;
    for (const CellScreen& frame : device.frames()) {
        if (frames.empty() || frame != frames.back()) frames.push_back(frame);
    }
    return frames;
}

constexpr std::array<int, 7> bar_option = {0, 1, 2, 3, 4, 0, 4};

int option_row(int option) { return 9 + 2 * option; }  // 0-based terminal row

TEST(FrameStructure, ABarStepWritesOnlyTheRowLeftAndTheRowReached) {
    const std::vector<CellScreen> frames = bar_frames();
    ASSERT_EQ(frames.size(), bar_option.size());
    for (std::size_t step = 1; step < frames.size(); ++step) {
        console::Renderer renderer;
        TerminalModel model;
        std::string out;
        renderer.draw_all(frames[step - 1], out);
        model.feed(out);
        model.forget_written_rows();
        out.clear();
        renderer.draw_changes(frames[step - 1], frames[step], out);
        model.feed(out);
        EXPECT_EQ(model.differences(frames[step], console::ColourMode::ansi16), "") << "step " << step;
        for (int row = 0; row < CellScreen::rows; ++row) {
            const bool option_row_of_step =
                row == option_row(bar_option[step - 1]) || row == option_row(bar_option[step]);
            EXPECT_EQ(model.row_written[static_cast<std::size_t>(row)], option_row_of_step)
                << "step " << step << ", row " << row + 1;
        }
    }
}

long write_calls() {
    std::ifstream io("/proc/self/io");
    std::string name;
    long value = 0;
    while (io >> name >> value) {
        if (name == "syscw:") return value;
    }
    return -1;
}

// The real terminal device on a pseudo-terminal, in a child process: the write(2) calls of each frame shown,
// counted by the kernel.
std::vector<long> writes_per_show(const std::vector<CellScreen>& shows) {
    int master = -1;
    int terminal = -1;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    if (openpty(&master, &terminal, nullptr, nullptr, &size) != 0) return {};
    int results[2];
    if (pipe(results) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(master);
        close(results[0]);
        dup2(terminal, STDIN_FILENO);
        dup2(terminal, STDOUT_FILENO);
        std::vector<long> counts;
        {
            auto device = console::TerminalDevice::open();
            if (device == nullptr) _exit(1);
            for (const CellScreen& screen : shows) {
                const long before = write_calls();
                device->show(screen);
                counts.push_back(write_calls() - before);
            }
        }
        const auto size_in_bytes = static_cast<ssize_t>(counts.size() * sizeof(long));
        _exit(write(results[1], counts.data(), static_cast<std::size_t>(size_in_bytes)) == size_in_bytes ? 0
                                                                                                         : 1);
    }
    close(terminal);
    close(results[1]);
    // Drained, so that the child never waits for room in the terminal's buffer.
    char drained[4096];
    pollfd watched{master, POLLIN, 0};
    while (poll(&watched, 1, 100) > 0 && read(master, drained, sizeof drained) > 0) {
    }
    std::vector<long> counts(shows.size(), -1);
    const auto wanted = static_cast<ssize_t>(counts.size() * sizeof(long));
    if (read(results[0], counts.data(), static_cast<std::size_t>(wanted)) != wanted) counts.clear();
    int status = 0;
    waitpid(child, &status, 0);
    close(results[0]);
    close(master);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) counts.clear();
    return counts;
}

TEST(FrameStructure, EachFrameIsOneWriteAndAFrameWithNoChangeIsNone) {
    const std::vector<CellScreen> frames = bar_frames();
    ASSERT_GE(frames.size(), 3u);
    const std::vector<long> writes = writes_per_show({frames[0], frames[1], frames[1], frames[2], frames[0]});
    EXPECT_EQ(writes, (std::vector<long>{1, 1, 0, 1, 1}));
}

}  // namespace
