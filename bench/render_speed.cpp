// How long the renderer takes to turn the question screen's frames into bytes, and whether it allocates:
// a bar step, the whole question screen over a cleared screen, and the first frame from an unknown terminal.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/renderer.h"
#include "console/scripted_device.h"
#include "counting_allocator.h"
#include "src/banco.h"
#include "src/menu2.h"

namespace {

using console::CellScreen;

struct QuestionFrames {
    CellScreen cleared;
    std::vector<CellScreen> bar;  // the bar on option 1, 2, ... 5
};

const QuestionFrames& question_frames() {
    static const QuestionFrames frames = [] {
        console::ScriptedDevice device(console::KeyScript{}.down(4).enter());
        console::attach(device);
        textbackground(0);
        clrscr();
        QuestionFrames made{console::screen(), {}};
        opcion_pregunta(temas_geografi[0].pregunta, 19, 8, 0);
        for (const CellScreen& frame : device.frames()) {
            if (made.bar.empty() || frame != made.bar.back()) made.bar.push_back(frame);
        }
        return made;
    }();
    return frames;
}

// Times one frame's rendering per iteration, into a buffer reused from frame to frame, and reports how
// often it allocates; `render` appends the frame's bytes to the buffer it is given.
template <typename Render>
void measure(benchmark::State& state, Render render) {
    std::string out;
    out.reserve(64 * 1024);
    render(out);  // the buffer, and whatever the renderer keeps, take their size before counting starts
    const unsigned long before = allocation_count();
    for (auto _ : state) {
        out.clear();
        render(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["allocations/frame"] = benchmark::Counter(
        static_cast<double>(allocation_count() - before) / static_cast<double>(state.iterations()));
}

void BarStep(benchmark::State& state) {
    const QuestionFrames& frames = question_frames();
    console::Renderer renderer;
    std::string first;
    renderer.draw_all(frames.bar[0], first);
    std::size_t step = 0;
    measure(state, [&](std::string& out) {
        const std::size_t next = (step + 1) % frames.bar.size();
        renderer.draw_changes(frames.bar[step], frames.bar[next], out);
        step = next;
    });
}
BENCHMARK(BarStep);

void QuestionScreenOverACleared(benchmark::State& state) {
    const QuestionFrames& frames = question_frames();
    console::Renderer renderer;
    measure(state, [&](std::string& out) {
        renderer.draw_changes(frames.cleared, frames.bar[0], out);
        out.clear();
        renderer.draw_changes(frames.bar[0], frames.cleared, out);
    });
}
BENCHMARK(QuestionScreenOverACleared);

void FirstFrame(benchmark::State& state) {
    const QuestionFrames& frames = question_frames();
    console::Renderer renderer;
    measure(state, [&](std::string& out) { renderer.draw_all(frames.bar[0], out); });
}
BENCHMARK(FirstFrame);

}  // namespace

BENCHMARK_MAIN();
