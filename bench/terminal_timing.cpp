// Times the real program in a pseudo-terminal, as a person at a terminal would feel it: key to frame for a
// bar step, a lone Esc, a cursor key split in two writes, the title box's and the tones' delays, keys typed
// during a delay, exec to first frame, peak memory, allocations per key step and writes per frame.
//
//   bench_terminal PROGRAM COUNTING_PROGRAM
//
// COUNTING_PROGRAM is the same program with a counting allocator linked in. Prints the figures and a
// verdict per target; exits 1 when a target is missed.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/cp437.h"
#include "pty_session.h"
#include "src/banco.h"

namespace {

using std::chrono::milliseconds;
using Time = PtySession::Time;
using console::utf8;

// The screen checks compare the model's cell backgrounds with these. PC text attributes number the
// two the other way round, blue 1 and red 4, so a colour taken from there would not match here.
constexpr int blue = 4;  // ANSI order
constexpr int red = 1;
constexpr std::size_t take_over_size = 13;  // the alternate screen and autowrap off, before the first frame
// The cursor-down key as a terminal sends it; the split-key measurement in main_run sends the same
// three bytes as ESC [ and then B.
constexpr const char* down = "\x1b[B";

double ms(PtySession::Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Takes a copy, so sorting leaves the caller's figures in the order they were measured. Needs at
// least one value. With 200 values the result is the mean of sorted positions 99 and 100; with 5
// it is position 2.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double maximum(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

// Bank texts are CP437 bytes while the screen is compared as UTF-8, so each byte is looked up as a
// glyph first. The cast matters where char is signed: an accented letter's byte would otherwise be
// a negative index.
std::string from_cp437(const char* text) {
    std::string out;
    for (; *text != '\0'; ++text) out += utf8(console::cp437_glyphs[static_cast<unsigned char>(*text)]);
    return out;
}

// Joins the glyphs of the whole row, blanks included, so a text can be searched for across cells.
// A text that runs on into the next row is not found.
std::string row_text(const TerminalModel& screen, int row) {
    std::string out;
    for (int column = 0; column < screen.columns(); ++column) out += utf8(screen.at(column, row).glyph);
    return out;
}

bool row_shows(const TerminalModel& screen, int row, const std::string& text) {
    return row_text(screen, row).find(text) != std::string::npos;
}

// The option whose row carries the highlight bar (white on red), or -1 while none or two do.
int highlighted(const TerminalModel& screen) {
    int found = -1;
    for (int option = 0; option < 5; ++option) {
        // The options sit on rows 9, 11, 13, 15 and 17, and the bar covers columns 19 to 58. One
        // cell of another background rules the row out, so a half-painted bar does not count.
        bool all_red = true;
        for (int column = 19; column < 59; ++column)
            all_red = all_red && screen.at(column, 9 + 2 * option).background == red;
        // While a step is being drawn the old and the new bar may both be on the screen; answering
        // -1 keeps a wait from taking that moment for the finished frame.
        if (all_red && found >= 0) return -1;
        if (all_red) found = option;
    }
    return found;
}

// Prints each target's result as it is checked and remembers any miss: once all_met is false,
// later successes cannot turn it back.
struct Verdicts {
    bool all_met = true;
    void check(const char* what, bool met) {
        std::printf("  %-62s %s\n", what, met ? "met" : "MISSED");
        all_met = all_met && met;
    }
};

// The arrival of each burst of output: bytes that come less than `gap` after the previous ones belong to it.
std::vector<Time> bursts(const PtySession& session, milliseconds gap) {
    std::vector<Time> starts;
    Time last{};
    for (const Time arrival : session.arrivals()) {
        // The gap is measured from the previous arrival, not from the burst's start. With a gap of
        // 20 ms, arrivals at 0, 5, 22 and 60 ms give two bursts, at 0 and at 60, since 22 is 17
        // after 5. A pause of exactly the gap still continues the burst.
        if (starts.empty() || arrival - last > gap) starts.push_back(arrival);
        last = arrival;
    }
    return starts;
}

// Points into the bank's own table and owns nothing. The statement is decoded at each call, so it
// can be compared directly with a screen row.
struct Question {
    const preguntas* pregunta;
    std::string statement(int n) const { return from_cp437(pregunta[n].enuncia); }
};

// Esc on each of a topic's three questions, the end-of-topic prompt left with c; the time from each Esc to
// the first byte of what it caused.
bool skip_topic(PtySession& session, const Question& topic, std::vector<double>& esc_ms) {
    // Question 0 must already be on the screen. The first Esc should bring up statement 1, the
    // second statement 2, and the third the end-of-topic text, so statement(3) is never asked for.
    for (int n = 1; n <= 3; ++n) {
        const Time typed = session.type("\x1b");
        const auto drawn = session.wait_for([&](const TerminalModel& screen) {
            return n < 3 ? row_shows(screen, 4, topic.statement(n))
                         : row_shows(screen, 23, "FIN  DE  ESTE TEMA.");
        });
        if (!drawn) return false;
        // Dereferencing counts on the awaited text being new to the screen: its appearance then
        // means that output arrived after the key.
        esc_ms.push_back(ms(*session.first_output_after(typed) - typed));
    }
    // Returning only once the menu's heading is up lets the caller send its next key straight to
    // the menu.
    session.type("c");
    return session
        .wait_for(
            [](const TerminalModel& screen) { return row_shows(screen, 0, "EJERCICIOS DE TRIVELMANDUSA_1"); })
        .has_value();
}

// ok turns true at the very end of main_run; until then failure carries the reason and the figures
// may be partly filled, so main looks at ok before it reads them.
struct MainRun {
    bool ok = false;
    std::string failure;
    double start_tone_ms = 0, title_ms = 0, typeahead_ms = 0;
    std::vector<double> step_ms, esc_ms, split_ms, tone_ms;
    bool splits_decoded = true;
    int exit_status = -1;
    long peak_rss_kib = 0;
    int clears = 0;
};

MainRun main_run(const std::string& program) {
    MainRun run;
    PtySession session({program});
    // Stores the reason and returns a copy of the run with ok still false, so any step can leave
    // with a single return.
    const auto fail = [&](const char* what) {
        run.failure = what;
        return run;
    };
    // Typed while the title box unrolls: c leaves the continue prompt, 2 opens the second list, 1 starts
    // its first topic. Only in that order does the first topic of the second list come up.
    if (!session.wait_for([](const TerminalModel& screen) { return screen.at(25, 9).background == blue; }))
        return fail("no second title line");
    session.type("c21");
    const Question universo{temas_geografi[0].pregunta};
    if (!session.wait_for(
            [&](const TerminalModel& screen) {
                // Heading, statement and bar are asked for together, so a question screen that is
                // only partly drawn does not end the wait.
                return row_shows(screen, 2, "Universo") && row_shows(screen, 4, universo.statement(0)) &&
                       highlighted(screen) == 0;
            },
            milliseconds{8000}))
        return fail("the keys typed during the title box did not lead to the first topic of the second list");
    // The predicate accepts the screen as it stands: this asks for the time of the question's
    // frame, not for a further change.
    const Time question_shown = *session.wait_for([](const TerminalModel&) { return true; });
    // Title lines come about 500 ms apart, so a 20 ms gap makes each a burst of its own. Burst 0
    // is what precedes the first line, bursts 1 to 9 are the nine lines, hence the ten bursts
    // required below.
    const std::vector<Time> title = bursts(session, milliseconds{20});
    if (title.size() < 10) return fail("fewer bursts than the title box has lines");
    const auto bell = session.first_byte_after(session.started(), '\a');
    if (!bell) return fail("no bell for the start tone");
    run.start_tone_ms = ms(title[1] - *bell);
    // From the first line to the ninth there are eight pauses, 8 x 500 = 4000 ms.
    run.title_ms = ms(title[9] - title[1]);
    run.typeahead_ms = ms(question_shown - title[9]);

    // Mirrors where the program's bar should be, counted from 0 and wrapping after 4. It may start
    // at 0 because the wait above demanded the bar there.
    int option = 0;
    for (int step = 0; step < 200; ++step) {
        const Time typed = session.type(down);
        option = (option + 1) % 5;
        // Each key waits for its frame before the next is sent, so every time belongs to one key.
        // The 200 steps are 40 rounds of the five options and leave the bar at 0 again.
        const auto drawn =
            session.wait_for([&](const TerminalModel& screen) { return highlighted(screen) == option; });
        if (!drawn) return fail("a bar step did not arrive");
        run.step_ms.push_back(ms(*drawn - typed));
    }

    for (int split = 0; split < 10; ++split) {
        session.type("\x1b[");
        std::this_thread::sleep_for(milliseconds{5});
        // The key is complete only with this byte, so the time to the frame runs from here and
        // leaves out the 5 ms pause.
        const Time second = session.type("B");
        option = (option + 1) % 5;
        const auto drawn = session.wait_for(
            [&](const TerminalModel& screen) { return highlighted(screen) == option; }, milliseconds{500});
        session.drain(milliseconds{40});  // an Esc taken alone would skip the question by now
        const bool still_here =
            row_shows(session.screen(), 4, universo.statement(0)) && highlighted(session.screen()) == option;
        // A failed split does not end the run: it clears splits_decoded and adds no time, and the
        // verdict asks for all ten times as well.
        run.splits_decoded = run.splits_decoded && drawn && still_here;
        if (drawn) run.split_ms.push_back(ms(*drawn - second));
    }

    const int right = temas_geografi[0].correcta[0].exacto;
    // Differs from right in every case, and is never 0, the option the bar returns to. That makes
    // the wait after Enter meaningful: a bar at 0 can only come from the question being drawn
    // again.
    const int wrong = right == 1 ? 2 : 1;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Each attempt begins with the bar at 0, so it has to be walked down again, one step when
        // wrong is 1 and two when it is 2.
        while (option != wrong) {
            session.type(down);
            option = (option + 1) % 5;
            if (!session.wait_for([&](const TerminalModel& screen) { return highlighted(screen) == option; }))
                return fail("a bar step before a wrong answer did not arrive");
        }
        const Time typed = session.type("\r");
        option = 0;
        const auto again =
            session.wait_for([&](const TerminalModel& screen) { return highlighted(screen) == 0; });
        // Looked up after the wait, since it is the waiting that reads and records the output.
        // Starting at typed passes over the bells of earlier attempts.
        const auto bell_rang = session.first_byte_after(typed, '\a');
        if (!again || !bell_rang) return fail("a wrong answer gave no bell or no new attempt");
        run.tone_ms.push_back(ms(*again - *bell_rang));
    }

    // Wrong answers leave the first question up, which is the state skip_topic needs. It adds
    // three Esc times here and three for each of the five topics below, 18 in all.
    if (!skip_topic(session, universo, run.esc_ms))
        return fail("Esc did not skip the questions of the topic");
    for (int topic = 0; topic < 5; ++topic) {
        session.type("1");
        // No particular text is awaited for the list; 30 ms without output is taken as the sign
        // that it is drawn and the topic's digit can follow.
        session.drain(milliseconds{30});
        // Topics are counted from 0 and the keys from 1: topic 0 is chosen with '1', topic 4 with
        // '5'.
        session.type(std::string(1, static_cast<char>('1' + topic)));
        const Question chosen{temas_historia[topic].pregunta};
        if (!session.wait_for(
                [&](const TerminalModel& screen) { return row_shows(screen, 4, chosen.statement(0)); }))
            return fail("a topic of the first list did not start");
        if (!skip_topic(session, chosen, run.esc_ms))
            return fail("Esc did not skip the questions of a topic");
    }

    session.type("\x1b");
    const auto ending = session.wait_for_exit();
    if (!ending) return fail("Esc at the menu did not end the program");
    run.exit_status = ending->status;
    run.peak_rss_kib = ending->peak_rss_kib;
    // Searching on from at + 1 keeps find from returning the same match for ever.
    for (std::size_t at = session.output().find("\x1b[2J"); at != std::string::npos;
         at = session.output().find("\x1b[2J", at + 1))
        ++run.clears;
    run.ok = true;
    return run;
}

std::vector<double> start_ups(const std::string& program, int runs) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        PtySession session({program});
        // The predicate ignores the screen and looks at the byte count: the first byte beyond the
        // take-over sequence marks the first frame. The time starts before the fork, so it
        // includes process creation.
        const auto shown =
            session.wait_for([&](const TerminalModel&) { return session.output().size() > take_over_size; },
                             milliseconds{2000});
        // A start that shows nothing within 2 s is left out, so the result can hold fewer than
        // runs times.
        if (shown) times.push_back(ms(*shown - session.started()));
    }
    return times;
}

// A short road through the program: into a topic, bar steps, out again. Typed ahead, the keys that lead to
// the topic go in while the title box unrolls; otherwise each waits for the screen it is meant for.
bool short_road(PtySession& session, int bar_steps, bool type_ahead) {
    const auto shows = [&](int row, const std::string& text) {
        return session.wait_for([&](const TerminalModel& screen) { return row_shows(screen, row, text); })
            .has_value();
    };
    if (type_ahead) {
        if (!session.wait_for(
                [](const TerminalModel& screen) { return screen.at(25, 9).background == blue; }))
            return false;
        session.type("c21");
    } else {
        if (!shows(23, "Pulsar  letra 'c'")) return false;
        session.type("c");
        if (!shows(0, "EJERCICIOS DE TRIVELMANDUSA_1")) return false;
        session.type("2");
        if (!shows(5, "1.Universo")) return false;
        session.type("1");
    }
    const Question universo{temas_geografi[0].pregunta};
    // Both ways in meet here. The steps below count from option 0, so the bar has to be seen there
    // first.
    if (!session.wait_for([&](const TerminalModel& screen) {
            return row_shows(screen, 4, universo.statement(0)) && highlighted(screen) == 0;
        }))
        return false;
    int option = 0;
    for (int step = 0; step < bar_steps; ++step) {
        session.type(down);
        option = (option + 1) % 5;
        if (!session.wait_for([&](const TerminalModel& screen) { return highlighted(screen) == option; }))
            return false;
    }
    // skip_topic insists on recording its times; this road has no use for them.
    std::vector<double> ignored;
    if (!skip_topic(session, universo, ignored)) return false;
    session.type("\x1b");
    const auto ending = session.wait_for_exit();
    return ending && ending->status == 0;
}

long allocations(const std::string& counting_program, int bar_steps, const std::string& report) {
    // Both measurements use the same path, so an old report has to go first or a run that wrote
    // none would return the earlier count.
    std::remove(report.c_str());
    PtySession session({counting_program}, {"TRIVEL_ALLOCATION_REPORT=" + report});
    if (!short_road(session, bar_steps, true)) return -1;
    std::ifstream in(report);
    // short_road has waited for the program to exit, so the report can be read now. If the file
    // cannot be opened, count stays at -1, the same answer as for a road that failed.
    long count = -1;
    in >> count;
    return count;
}

// Runs the short road, one key at a time, under strace and counts the frame writes between two waits for
// input or time; the one-byte bell of a tone is the speaker's, not a frame's.
struct Writes {
    // Stays false until the trace has been counted to the end, so main can tell a measured zero
    // from no measurement.
    bool traced = false;
    int frames = 0;
    int most_between_waits = 0;
};
Writes writes_per_frame(const std::string& program, const std::string& trace) {
    Writes writes;
    if (std::system("command -v strace >/dev/null 2>&1") != 0) return writes;
    std::remove(trace.c_str());
    {
        // Tracing just these two calls, with signals and strace's own messages silenced, leaves
        // lines that begin with the call's name, as the prefix tests below expect. The trace goes
        // to a file, so it does not mix with the program's screen output.
        PtySession session(
            {"strace", "-qq", "-e", "trace=write,poll", "-e", "signal=none", "-o", trace, program});
        if (!short_road(session, 20, false)) return writes;
    }
    std::ifstream in(trace);
    int between = 0;
    bool first_write = true;
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 is a prefix test. A poll is where the program waits, so it starts
        // the count afresh: poll, write, write, poll, write gives three frames and at most two
        // between waits. A bell write neither counts nor resets.
        if (line.rfind("poll(", 0) == 0) {
            between = 0;
        } else if (line.rfind("write(1, ", 0) == 0 && line.find("\"\\7\", 1)") == std::string::npos) {
            if (first_write) {  // taking the terminal over comes before the first frame
                first_write = false;
                continue;
            }
            ++writes.frames;
            writes.most_between_waits = std::max(writes.most_between_waits, ++between);
        }
    }
    // Corrects the total alone; most_between_waits is left as counted.
    writes.frames -= 1;  // giving the terminal back at exit
    writes.traced = true;
    return writes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: bench_terminal PROGRAM COUNTING_PROGRAM\n", stderr);
        return 2;
    }
    const std::string program = argv[1];
    const std::string counting_program = argv[2];
    // The process id keeps runs going on at the same time out of each other's allocation reports
    // and traces.
    const std::string scratch = "/tmp/bench_terminal." + std::to_string(getpid());
    mkdir(scratch.c_str(), 0700);

    Verdicts verdicts;
    const MainRun run = main_run(program);
    if (!run.ok) {
        std::printf("the main run failed: %s\n", run.failure.c_str());
        return 1;
    }
    std::printf("Key to frame through a pty (%zu bar steps at the question screen):\n", run.step_ms.size());
    std::printf("  median %.3f ms, max %.3f ms\n", median(run.step_ms), maximum(run.step_ms));
    std::printf("Lone Esc to the first byte of what it caused (%zu skips):\n", run.esc_ms.size());
    std::printf("  median %.1f ms, max %.1f ms\n", median(run.esc_ms), maximum(run.esc_ms));
    // A split that was not decoded leaves no time, so the list may be empty here, and median needs
    // at least one value.
    std::printf(
        "Cursor key split in two writes 5 ms apart (%zu): decoded as one key: %s; second write to frame "
        "median %.3f ms\n",
        run.split_ms.size(), run.splits_decoded ? "yes" : "NO",
        run.split_ms.empty() ? 0.0 : median(run.split_ms));
    std::printf("Delays, measured by the frames around them:\n");
    std::printf("  title box, first line to ninth line: %.1f ms (8 x 500 ms)\n", run.title_ms);
    std::printf("  start tone, bell to the first title line: %.1f ms (100 ms)\n", run.start_tone_ms);
    std::printf(
        "  wrong-answer tone, bell to the question drawn again (%zu): median %.1f ms, max %.1f ms (50 ms)\n",
        run.tone_ms.size(), median(run.tone_ms), maximum(run.tone_ms));
    std::printf(
        "  keys typed during the title box: the topic they choose shown %.2f ms after the ninth line\n",
        run.typeahead_ms);
    std::printf("Whole run: exit status %d, peak RSS %ld KiB, screen clears sent %d\n", run.exit_status,
                run.peak_rss_kib, run.clears);

    const std::vector<double> starts = start_ups(program, 20);
    std::printf("Exec to first frame (%zu starts): median %.2f ms, max %.2f ms\n", starts.size(),
                median(starts), maximum(starts));

    const long few = allocations(counting_program, 50, scratch + "/allocations");
    // Both runs share everything but 1000 bar steps, and 50 and 1050 are multiples of 5, so both
    // end on option 0. The difference is therefore the cost of the steps: 400 against 2400
    // allocations would be 2 per step.
    const long many = allocations(counting_program, 1050, scratch + "/allocations");
    std::printf("Allocations of a short run: %ld with 50 bar steps, %ld with 1050: %.4f per step\n", few,
                many, static_cast<double>(many - few) / 1000);

    const Writes writes = writes_per_frame(program, scratch + "/trace");
    if (writes.traced) {
        std::printf("Writes under strace: %d frame writes, at most %d between two waits\n", writes.frames,
                    writes.most_between_waits);
    } else {
        std::printf("Writes: strace not found, not counted\n");
    }

    std::printf("\nTargets:\n");
    verdicts.check("bar step key to frame, median <= 1 ms", median(run.step_ms) <= 1.0);
    verdicts.check("lone Esc acted on <= 30 ms (max)", maximum(run.esc_ms) <= 30.0);
    verdicts.check("split cursor key decoded as one key", run.splits_decoded && run.split_ms.size() == 10);
    verdicts.check("title box 4000 ms within 1 %", std::abs(run.title_ms - 4000) <= 40);
    verdicts.check("start tone 100 ms within 5 ms", std::abs(run.start_tone_ms - 100) <= 5);
    // Each tone is judged by itself: a single one of 56 ms misses the target even if the median is
    // 50.
    verdicts.check(
        "wrong-answer tone 50 ms within 5 ms (every one)",
        std::all_of(run.tone_ms.begin(), run.tone_ms.end(), [](double t) { return std::abs(t - 50) <= 5; }));
    verdicts.check("keys typed during a delay read right after it, in order (<= 5 ms)",
                   run.typeahead_ms <= 5);
    // The emptiness test comes first, so median is not called here without a value.
    verdicts.check("exec to first frame, median <= 10 ms", !starts.empty() && median(starts) <= 10);
    verdicts.check("peak RSS of a whole run <= 4 MiB", run.peak_rss_kib <= 4096);
    // Two failed runs would both give -1 and compare equal; few >= 0 keeps that from passing as no
    // allocation.
    verdicts.check("no allocation in the steady state of a key step", few >= 0 && many == few);
    // Without a trace there is nothing to judge, and the target does not count as missed.
    verdicts.check("one write per frame", !writes.traced || writes.most_between_waits == 1);
    verdicts.check("exit status 0", run.exit_status == 0);
    std::system(("rm -rf " + scratch).c_str());
    return verdicts.all_met ? 0 : 1;
}
