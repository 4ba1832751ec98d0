/*
 * Checks what a change of screen costs the terminal, in rows written and in write calls. Both
 * tests take their frames from one scripted run of the question screen. One feeds the renderer's
 * output to a terminal model and looks at the rows it touched; the other runs the terminal device
 * in a forked child and counts its writes through a socket.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/renderer.h"
#include "console/scripted_device.h"
#include "console/terminal_device.h"
#include "src/banco.h"
#include "src/menu2.h"
#include "src/trivel1.h"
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
        // Drops neighbouring duplicates only: the bar comes back to options 1 and 5, and those
        // later frames must stay to make seven.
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
        // Drawing the whole earlier frame marks rows as written too; without this the row check
        // below would count them.
        model.forget_written_rows();
        out.clear();
        renderer.draw_changes(frames[step - 1], frames[step], out);
        model.feed(out);
        EXPECT_EQ(model.differences(frames[step], console::ColourMode::ansi16), "") << "step " << step;
        for (int row = 0; row < CellScreen::rows; ++row) {
            // Step 5 goes from option 4 to option 0, so rows 17 and 9 must be written and the
            // other rows must not.
            const bool option_row_of_step =
                row == option_row(bar_option[step - 1]) || row == option_row(bar_option[step]);
            EXPECT_EQ(model.row_written[static_cast<std::size_t>(row)], option_row_of_step)
                << "step " << step << ", row " << row + 1;
        }
    }
}

// The real terminal device, taken over on a pseudo-terminal in a child process, then given a socket that
// keeps the bounds of each write(2) in place of the terminal: how many writes each frame shown took.
std::vector<long> writes_per_show(const std::vector<CellScreen>& shows) {
    int master = -1;
    int terminal = -1;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    if (openpty(&master, &terminal, nullptr, nullptr, &size) != 0) return {};
    int writes[2];
    // SOCK_SEQPACKET keeps message bounds, so one recv below returns one write; a stream socket
    // could join several.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, writes) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(writes[0]);
        dup2(terminal, STDIN_FILENO);
        dup2(terminal, STDOUT_FILENO);
        auto device = console::TerminalDevice::open(aspecto_terminal);
        if (device == nullptr) _exit(1);
        // Swapped in after open, which had the pseudo-terminal as its output, so that what opening
        // writes is not counted.
        dup2(writes[1], STDOUT_FILENO);
        for (const CellScreen& screen : shows) {
            device->show(screen);
            if (write(STDOUT_FILENO, "", 1) != 1) _exit(1);  // one NUL byte ends a frame's writes
        }
        // _exit runs no destructors, so the device is closed by hand; what it writes then follows
        // the last marker and enters no count.
        device.reset();
        _exit(0);
    }
    close(terminal);
    // If the parent kept this end open, recv would not see the end of the data when the child
    // exits, and the loop would hang.
    close(writes[1]);
    std::vector<long> counts;
    long count = 0;
    char message[65536];
    for (ssize_t got; (got = recv(writes[0], message, sizeof message, 0)) > 0;) {
        if (got == 1 && message[0] == '\0') {
            counts.push_back(count);
            count = 0;
        } else {
            ++count;
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(writes[0]);
    close(master);
    // A failed child gives an empty list, which cannot equal the five counts the test expects.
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
