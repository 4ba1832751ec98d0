#pragma once

#include <chrono>
#include <cstddef>

// The limits that keep one class from taking the machine down; the session count is an option.
namespace aula {

inline constexpr int default_max_sessions = 100;
inline constexpr int max_sessions_limit = 10000;
// Keys a session may send: a burst of this many, refilled at the rate below; the excess is dropped.
inline constexpr double key_burst = 40;
inline constexpr double keys_per_second = 30;
inline constexpr std::chrono::minutes idle_limit{60};
// A pupil's quiz waits this long for its page to come back (a phone locked, a page reloaded).
inline constexpr std::chrono::minutes away_limit{2};
// A pupil's process has this long to end after being told to, and is then killed.
inline constexpr std::chrono::seconds end_grace{1};
// An HTTP request is read within this time and fits in this many bytes.
inline constexpr std::chrono::seconds request_time_limit{30};
inline constexpr std::size_t request_header_limit = 8 * 1024;
// Connections beyond the sessions that may wait for their request or handshake.
inline constexpr std::size_t pending_connections_limit = 64;
// A failed accept (out of descriptors) is tried again after this long.
inline constexpr std::chrono::milliseconds accept_retry_pause{200};
// A connection the page stopped answering is dropped after this long without a pong.
inline constexpr std::chrono::seconds silent_page_limit{20};

}  // namespace aula
