// Plays a fixed key script through the whole program on the scripted device, renders every frame it shows
// the way the terminal device does in xterm (TERM=xterm-256color and its terminfo entry, 16 colours,
// COLORTERM unset), and writes what perfanchor needs to compare those bytes with its anchors: the frames as
// PAF1 and the renderer's bytes as a capture.
//
//   bench_frame_bytes OUT_DIR PERFANCHOR
//
// Prints perfanchor's table with our column and a verdict per target; exits 1 when a target is missed.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/renderer.h"
#include "console/scripted_device.h"
#include "console/sequences.h"
#include "src/banco.h"
#include "src/trivel1.h"

namespace {

using console::CellScreen;
using console::KeyScript;
using console::utf8;

// What the terminal device sends on taking the terminal over, before its first frame.
const std::string take_over =
    std::string(console::sequence::alternate_screen_on) + console::sequence::autowrap_off;

// RecordingDevice eats the keys in place as the program reads them, so after a run only the labels
// are left. main picks targets by searching labels for "bar step" and "clear at exit", so
// rewording one can change which target applies to its frames.
struct Step {
    const char* label;
    KeyScript keys;
};

// The bytes turn the previous frame's screen into this one; only the first frame's bytes draw a
// whole screen. Frames therefore have to be replayed in order and without gaps.
struct Frame {
    std::string label;
    CellScreen screen;
    std::string bytes;
};

// A scripted device that names each frame after the step whose keys led to it, and renders it.
class RecordingDevice : public console::Device {
  public:
    RecordingDevice(std::vector<Step> steps, const console::TerminalProfile& profile)
        : steps_(std::move(steps)), renderer_(profile) {}

    // Draws the first screen whole and each later one as a difference from the last recorded
    // frame, then records it under the current step's label.
    void show(const CellScreen& screen) override {
        std::string bytes;
        if (frames_.empty()) {
            renderer_.draw_all(screen, bytes);
        } else {
            renderer_.draw_changes(frames_.back().screen, screen, bytes);
            // A repeated screen that needs no output is not a frame. Dropping it loses nothing
            // from the capture, because it has no bytes. If the cells are equal but bytes were
            // still sent, the frame is kept so that they are counted.
            if (bytes.empty() && screen.cells() == frames_.back().screen.cells()) return;
        }
        // label() counts the frames recorded so far, so it has to run before this one is added.
        frames_.push_back(Frame{label(), screen, bytes});
    }
    // Hands out one byte per call and moves on only when the current step has none left, so a key
    // of several bytes stays within its step. Running out of steps throws, which ends the
    // program's run from inside its wait for a key.
    std::uint8_t read_key_byte() override {
        while (step_ < steps_.size() && steps_[step_].keys.bytes().empty()) ++step_;
        if (step_ == steps_.size()) throw console::ScriptEnded();
        const std::uint8_t key = steps_[step_].keys.bytes().front();
        steps_[step_].keys = without_first(steps_[step_].keys);
        // Kept apart from step_, which is 0 both before the first key and after it. Frames shown
        // before any key has been read can thus be labelled "start".
        started_ = step_ + 1;
        return key;
    }
    void sleep(std::chrono::milliseconds) override {}
    void tone(int) override {}
    void announce(std::string_view) override {}

    const std::vector<Frame>& frames() const { return frames_; }

  private:
    static KeyScript without_first(const KeyScript& keys) {
        KeyScript rest;
        for (std::size_t i = 1; i < keys.bytes().size(); ++i) rest.byte(keys.bytes()[i]);
        return rest;
    }
    // Numbers repeats by counting earlier frames whose label begins with the same text: the second
    // frame of "c: menu drawn" becomes "c: menu drawn (2)", and since that one matches too, the
    // next gets (3). A step label that is the beginning of another would be counted together with
    // it.
    std::string label() const {
        const std::string base = started_ == 0 ? "start" : steps_[started_ - 1].label;
        int same = 0;
        for (const Frame& frame : frames_) same += frame.label.rfind(base, 0) == 0;
        return same == 0 ? base : base + " (" + std::to_string(same + 1) + ")";
    }

    std::vector<Step> steps_;
    std::size_t step_ = 0;
    std::size_t started_ = 0;  // 1 + the index of the step whose key was read last
    console::Renderer renderer_;
    std::vector<Frame> frames_;
};

// The first list's fifth topic; its first question must not have option 5 right, so that the bar's four
// steps end on a wrong answer.
std::vector<Step> key_script() {
    // Counted from 0: value 4 is the fifth option, which four downs from the first one reach.
    // Index 4 of the topics matches the four list steps below in the same way, so the topic and
    // the number of steps have to change together.
    const int right = temas_historia[4].correcta[0].exacto;
    if (right == 4) {
        std::fputs("the script's wrong answer is the right one\n", stderr);
        std::exit(2);
    }
    std::vector<Step> steps;
    const auto add = [&](const char* label, const KeyScript& keys) { steps.push_back({label, keys}); };
    add("c: menu drawn", KeyScript{}.text("c"));
    add("Enter: list opened", KeyScript{}.enter());
    for (const char* label : {"list bar step 1", "list bar step 2", "list bar step 3", "list bar step 4"})
        add(label, KeyScript{}.down());
    add("Enter: topic chosen, question screen", KeyScript{}.enter());
    for (const char* label :
         {"question bar step 1", "question bar step 2", "question bar step 3", "question bar step 4"})
        add(label, KeyScript{}.down());
    add("Enter: wrong answer, question again", KeyScript{}.enter());
    // The count starts from the first option: with right at 2 the bar moves down twice, with 0 not
    // at all and Enter follows directly. The steps share one label, so label() numbers their
    // frames.
    for (int step = 1; step <= right; ++step)
        add("question bar step to the right answer", KeyScript{}.down());
    add("Enter: banners and continue prompt", KeyScript{}.enter());
    add("c: clear, next question", KeyScript{}.text("c"));
    add("Esc: question skipped", KeyScript{}.escape());
    add("Esc: result line and end-of-topic prompt", KeyScript{}.escape());
    add("c: clear, menu", KeyScript{}.text("c"));
    add("Esc: clear at exit", KeyScript{}.escape());
    return steps;
}

// Writes each frame as its label, then all rows of glyphs in UTF-8, then all rows of attributes.
// The size in the header is literal text and has to agree with the dimensions of CellScreen that
// the loops use.
void write_paf(const std::vector<Frame>& frames, const std::string& path) {
    std::ofstream out(path);
    out << "PAF1 80 25 palette=cga order=bf\n";
    const console::Renderer renderer;
    for (const Frame& frame : frames) {
        out << "FRAME " << frame.label << '\n';
        for (int row = 1; row <= CellScreen::rows; ++row) {
            for (int column = 1; column <= CellScreen::columns; ++column) {
                // The glyph is the one the renderer's look() gives for the cell, while the
                // attribute further down is taken from the cell itself.
                const char32_t glyph =
                    console::cp437_glyphs[renderer.look(frame.screen.at(column, row)).glyph];
                out << utf8(glyph);
            }
            out << '\n';
        }
        for (int row = 1; row <= CellScreen::rows; ++row) {
            for (int column = 1; column <= CellScreen::columns; ++column) {
                // Two digits and the terminating zero. Padding turns attribute 7 into 07, so each
                // cell takes exactly two characters and columns stay aligned without separators.
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", frame.screen.at(column, row).attribute);
                out << hex;
            }
            out << '\n';
        }
    }
}

// Each record is a decimal length, a newline and that many raw bytes: "abc" would be 3, a newline,
// abc. The take-over sequence is a record of its own ahead of the frames, and a frame without
// bytes still writes a length of 0, so records and frames stay in step.
void write_capture(const std::vector<Frame>& frames, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    const std::string init = take_over;
    out << init.size() << '\n' << init;
    for (const Frame& frame : frames) out << frame.bytes.size() << '\n' << frame.bytes;
}

// Returns what the command writes to standard output. A pipe that cannot be opened gives an empty
// string, which parse turns into no rows and main then reports as a missing result.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char chunk[4096];
    std::size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, count);
    pclose(pipe);  // perfanchor fails when a frame is wrong; its table says which
    return output;
}

// Quotes are dropped and protect separators between them, which the labels need: 7,"c: clear,
// menu",12 gives three fields, the second being c: clear, menu.
std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == separator && !quoted) {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no separator after it. An empty line therefore yields one empty field,
    // not none.
    fields.push_back(field);
    return fields;
}

struct Row {
    std::string label;
    int changed_cells = 0;
    int changed_rows = 0;
    long ncurses = 0, ncurses_udc = 0, floor = 0, floorx = 0, ours = 0;
    bool wrong = false;
};

// Reads perfanchor's CSV (frame,label,changed_cells,changed_rows,ncurses,ncurses-udc,floor,floorx,external).
std::vector<Row> parse(const std::string& csv) {
    std::vector<Row> rows;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        const auto fields = split(line, ',');
        // Nine fields are needed because the loop below reads up to index 8. Leaving out the total
        // line keeps one row per frame, which main relies on.
        if (fields.size() < 9 || fields[0] == "total") continue;
        Row row;
        row.label = fields[1];
        row.changed_cells = std::atoi(fields[2].c_str());
        row.changed_rows = std::atoi(fields[3].c_str());
        // Listed in the order of CSV fields 4 to 8, which follows the -r list in main's command
        // with our capture last.
        long* const columns[] = {&row.ncurses, &row.ncurses_udc, &row.floor, &row.floorx, &row.ours};
        for (int i = 0; i < 5; ++i) {
            const std::string& value = fields[4 + static_cast<std::size_t>(i)];
            *columns[i] = std::atol(value.c_str());
            // A '!' in any of the five columns marks the whole row. The number survives, as atol
            // stops at the first character that is not a digit: "123!" reads as 123.
            row.wrong = row.wrong || value.find('!') != std::string::npos;
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// Exit status 2 means that nothing could be measured, 1 that a target was missed and 0 that all
// were met.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: bench_frame_bytes OUT_DIR PERFANCHOR\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    const std::string perfanchor = argv[2];

    console::Environment xterm{"xterm-256color", nullptr, nullptr, "C.UTF-8"};
    xterm.terminfo = console::terminfo_capabilities(xterm.term);
    RecordingDevice device(key_script(), console::profile_for(xterm));
    // trivel1() takes no device, so this one has to be attached before the program starts.
    console::attach(device);
    try {
        trivel1();
        // No key is read between the last Esc and this call, so the frame falls under the "Esc:
        // clear at exit" step. If the screen was already recorded and needs no bytes, show() drops
        // it.
        device.show(console::screen());  // the screen the program leaves at exit, its last clear
    } catch (const console::ScriptEnded&) {
        std::fputs("the program wanted more keys than the script has\n", stderr);
        return 2;
    }
    write_paf(device.frames(), dir + "/frames.paf");
    write_capture(device.frames(), dir + "/ours.rec");

    // Both files have to be complete by now, and they are, since each writer closes its stream on
    // return. Messages go to a separate file so that only the CSV comes through the pipe.
    const std::string command =
        perfanchor + " -c -r ncurses,ncurses-udc,floor,floorx -s " + dir + "/ours.rec " + dir + "/frames.paf";
    const std::vector<Row> rows = parse(run(command + " 2>" + dir + "/perfanchor.err"));
    // The rows are judged by position, so a differing count would make the results meaningless.
    // This also catches a command that did not start or printed nothing.
    if (rows.size() != device.frames().size()) {
        std::fprintf(stderr, "perfanchor gave no result; see %s/perfanchor.err\n", dir.c_str());
        return 2;
    }

    bool all_correct = true, steps_near_floor = true, under_ncurses = true, clears_small = true,
         screens_near_floorx = true;
    std::printf(
        "| # | frame | changed cells (rows) | ours | ncurses | ncurses-udc | floor | floorx | ours/floor "
        "| ours/floorx |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    long total_ours = 0, total_ncurses = 0, total_floor = 0, total_floorx = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const bool bar_step = row.label.find("bar step") != std::string::npos;
        const bool clear = row.label.find("clear at exit") != std::string::npos || i == 0;
        // A new screen that draws something; the blank ones are clears, whose bytes are mostly the cursor's,
        // which perfanchor does not count.
        const bool full_screen = row.changed_rows == CellScreen::rows && !clear;
        // A floor of 0 gives ratio 0 instead of a division by zero, and such a row passes the
        // ratio targets. Otherwise 45 bytes against a floor of 40 give 1.125, within 1.15, and 47
        // give 1.175, over it.
        const auto share = [&](long floor) {
            return floor > 0 ? static_cast<double>(row.ours) / static_cast<double>(floor) : 0;
        };
        const double ratio = share(row.floor);
        const double ratio_x = share(row.floorx);
        std::string notes;
        // Each note is the opposite of one condition below, so a MISSED verdict can be traced to
        // its rows. A limit changed here has to be changed there and in the printed verdicts too.
        if (row.wrong) notes += " WRONG";
        if (bar_step && ratio > 1.15) notes += " over 1.15 x floor";
        if (row.ours > row.ncurses) notes += " over ncurses";
        if (clear && row.ours > 40) notes += " clear over 40";
        if (full_screen && ratio_x > 1.5) notes += " over 1.5 x floorx";
        // The flags start true and can only turn false, so one bad row misses the target for the
        // whole run. Rows that a target does not apply to leave its flag as it was.
        all_correct = all_correct && !row.wrong;
        steps_near_floor = steps_near_floor && (!bar_step || ratio <= 1.15);
        under_ncurses = under_ncurses && row.ours <= row.ncurses;
        clears_small = clears_small && (!clear || row.ours <= 40);
        screens_near_floorx = screens_near_floorx && (!full_screen || ratio_x <= 1.5);
        total_ours += row.ours;
        total_ncurses += row.ncurses;
        total_floor += row.floor;
        total_floorx += row.floorx;
        std::printf("| %zu | %s | %d (%d) | %ld | %ld | %ld | %ld | %ld | %.3f | %.3f%s |\n", i + 1,
                    row.label.c_str(), row.changed_cells, row.changed_rows, row.ours, row.ncurses,
                    row.ncurses_udc, row.floor, row.floorx, ratio, ratio_x, notes.c_str());
    }
    // The totals are for information only; no verdict depends on them.
    std::printf("| | **total** | | **%ld** | **%ld** | | **%ld** | **%ld** | | |\n\n", total_ours,
                total_ncurses, total_floor, total_floorx);
    std::printf("init (not in frame 1): ours %zu bytes (alternate screen, autowrap off)\n\n",
                take_over.size());
    const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    std::printf("every frame reproduced by its replay: %s\n", verdict(all_correct));
    std::printf("each bar step <= 1.15 x floor:         %s\n", verdict(steps_near_floor));
    std::printf("every frame <= ncurses:                %s\n", verdict(under_ncurses));
    std::printf("a clear screen <= 40 bytes:            %s\n", verdict(clears_small));
    std::printf("each new screen <= 1.5 x floorx:       %s\n", verdict(screens_near_floorx));
    return all_correct && steps_near_floor && under_ncurses && clears_small && screens_near_floorx ? 0 : 1;
}
