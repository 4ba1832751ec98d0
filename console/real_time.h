#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

namespace console {

// Time as the devices that wait on the real world see it: the monotonic clock, in milliseconds.
namespace real_time {

using Time = std::chrono::milliseconds;

inline Time now() {
    return std::chrono::duration_cast<Time>(std::chrono::steady_clock::now().time_since_epoch());
}

// What poll(2) waits for to reach `until`: -1 for ever when there is none, 0 once it has passed.
inline int poll_timeout(std::optional<Time> until) {
    if (!until) return -1;
    return static_cast<int>(std::max<Time::rep>(0, (*until - now()).count()));
}

// Lets that much time pass, handing each wait to `pump(deadline)`, which returns at the deadline or sooner
// (input came meanwhile, a signal), so that what comes is taken in while the time passes.
template <typename Pump>
void sleep(std::chrono::milliseconds duration, Pump&& pump) {
    const Time deadline = now() + duration;
    while (now() < deadline) pump(deadline);
}

}  // namespace real_time
}  // namespace console
