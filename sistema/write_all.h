#pragma once

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace sistema {

// A moment on the monotonic clock after which a write gives up.
class Deadline {
  public:
    static Deadline in(int milliseconds) noexcept {
        Deadline deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline.at_);
        const long nanoseconds = deadline.at_.tv_nsec + milliseconds % 1000 * 1000000L;
        deadline.at_.tv_sec += milliseconds / 1000 + nanoseconds / 1000000000L;
        deadline.at_.tv_nsec = nanoseconds % 1000000000L;
        return deadline;
    }
    int remaining_ms() const noexcept {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long left = (at_.tv_sec - now.tv_sec) * 1000LL + (at_.tv_nsec - now.tv_nsec) / 1000000L;
        return left > 0 ? static_cast<int>(left) : 0;
    }

  private:
    timespec at_{};
};

namespace detail {

inline int write_waiting(int descriptor, const char* bytes, std::size_t size,
                         const Deadline* deadline) noexcept {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, bytes, size);
        if (written >= 0) {
            bytes += written;
            size -= static_cast<std::size_t>(written);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        pollfd writable{descriptor, POLLOUT, 0};
        const int timeout = deadline != nullptr ? deadline->remaining_ms() : -1;
        if (timeout == 0) return ETIMEDOUT;
        if (::poll(&writable, 1, timeout) == 0) return ETIMEDOUT;
    }
    return 0;
}

}  // namespace detail

// Writes every byte, through interruptions, partial writes and a descriptor left non-blocking (it waits
// until the descriptor takes more). 0, or the error that stopped it (EIO: the terminal went away).
// Only write(2) and poll(2), so a signal handler may use it.
inline int write_all(int descriptor, const char* bytes, std::size_t size) noexcept {
    return detail::write_waiting(descriptor, bytes, size, nullptr);
}

// The same, but never waits past the deadline, even on a terminal whose output is paused: the descriptor
// is made non-blocking meanwhile. ETIMEDOUT when the terminal did not take it all in time.
// Async-signal-safe (write, poll, fcntl, clock_gettime).
inline int write_all(int descriptor, const char* bytes, std::size_t size, const Deadline& deadline) noexcept {
    const int saved_errno = errno;
    const int flags = fcntl(descriptor, F_GETFL);
    const bool made_non_blocking =
        flags >= 0 && (flags & O_NONBLOCK) == 0 && fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
    const int result = detail::write_waiting(descriptor, bytes, size, &deadline);
    if (made_non_blocking) fcntl(descriptor, F_SETFL, flags);
    errno = saved_errno;
    return result;
}

}  // namespace sistema
