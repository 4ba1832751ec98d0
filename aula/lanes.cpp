/*
 * Runs a fixed set of threads, each looping on its own io_context, and picks the one with fewest
 * pages for a newcomer.
 */
#include "aula/lanes.h"

#include <sched.h>

#include <algorithm>

namespace aula {

// The guard precedes the thread: run() would return at once with nothing pending.
Lane::Lane() : work_(names::net::make_work_guard(io_)), thread_([this] { io_.run(); }) {}

void Lane::stop() {
    // A repeated call, such as the destructor's, finds the thread already joined.
    if (!thread_.joinable()) return;
    work_.reset();
    io_.stop();
    thread_.join();
}

Lanes::Lanes(int count) {
    for (int i = 0; i < count; ++i) lanes_.push_back(std::make_unique<Lane>());
}

int Lanes::count(int asked) {
    if (asked > 0) return asked;
    cpu_set_t cores;
    const int usable = ::sched_getaffinity(0, sizeof cores, &cores) == 0
                           ? CPU_COUNT(&cores)
                           : static_cast<int>(std::thread::hardware_concurrency());
    // Six cores give 3 lanes, one gives 1, sixteen give 4.
    return std::clamp(usable / 2, 1, 4);
}

Lane& Lanes::least_busy() {
    return **std::min_element(lanes_.begin(), lanes_.end(),
                              [](const auto& a, const auto& b) { return a->pages() < b->pages(); });
}

void Lanes::stop() {
    for (const auto& lane : lanes_) lane->stop();
    for (const auto& lane : lanes_) lane->shut_down();
}

}  // namespace aula
