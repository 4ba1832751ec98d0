#pragma once

#include <chrono>
#include <cstddef>

#include "aula/frame_meter.h"

// The limits that keep one class (or one hostile pupil) from taking the machine down. Each is a field with
// its default, which the command line may change.
namespace aula {

using std::chrono::milliseconds;

inline constexpr int max_sessions_limit = 10000;

struct Limits {
    int max_sessions = 100;        // pupils at once
    int sessions_per_address = 5;  // live sessions from one computer: a teacher trying a few tabs
    // Keys a session may send: a burst of this many, refilled at this rate; the excess is dropped.
    double key_burst = 40;
    double keys_per_second = 30;
    milliseconds idle_limit = std::chrono::minutes(60);
    // A pupil's quiz waits this long for its page to come back (a phone locked, a page reloaded).
    milliseconds away_limit = std::chrono::minutes(2);
    // New sessions: in all, a burst of the whole room and then this many a second; from one computer, a
    // burst of its sessions and then this many a second.
    double sessions_per_second = 10;
    double address_sessions_per_second = 1;
    // A connection that is not a session after this long in all (its requests included) is closed.
    milliseconds waiting_limit = std::chrono::seconds(30);
    // Connections that are not sessions, in all (beyond as many as the room holds, for a class that comes
    // in at once) and from one computer (beyond as many as its sessions); past either, the oldest goes,
    // an idle one first.
    int waiting_connections = 64;
    int waiting_per_address = 16;
    std::size_t request_header_limit = 8 * 1024;
    // A pupil's process has this long to end after being told to, and is then killed.
    milliseconds end_grace = std::chrono::seconds(1);
    // A failed accept (out of descriptors) is tried again after this long.
    milliseconds accept_retry_pause{200};
    // A connection the page stopped answering is dropped after this long without a pong.
    milliseconds silent_page_limit = std::chrono::seconds(20);
    // Threads the pupils' sessions are spread over; 0: one for every two cores, at most 4.
    int io_threads = 0;
    // What a page may send before it is closed (1008): fragments of one message, the time one message may
    // take, frames a second.
    int fragments_per_message = FrameBounds{}.fragments_per_message;
    milliseconds message_time = FrameBounds{}.message_time;
    int frames_per_second = FrameBounds{}.frames_per_second;
    FrameBounds frame_bounds() const { return {fragments_per_message, message_time, frames_per_second}; }
};

}  // namespace aula
