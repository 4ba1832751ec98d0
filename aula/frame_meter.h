#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

// The frames a page sends, read from their headers as the bytes arrive, without touching them. The
// WebSocket library takes empty fragments of a message in silently, however many come: this bounds what a
// page may send before its connection is closed (1008), so that a stream of them costs next to nothing.
namespace aula {

struct FrameBounds {
    int fragments_per_message = 16;  // a browser sends each message in one frame
    std::chrono::milliseconds message_time = std::chrono::seconds(5);  // from its first frame to its last
    int frames_per_second = 200;  // keys at their fastest, pings and pongs, and room to spare
};

class FrameMeter {
  public:
    using Clock = std::chrono::steady_clock;

    explicit FrameMeter(FrameBounds bounds = {}) : bounds_(bounds) {}

    // The bytes as they came; false once the page has gone past a bound (and from then on).
    bool feed(std::span<const std::uint8_t> bytes, Clock::time_point now);
    // Past a bound, or with a message begun and unfinished for longer than its time.
    bool over(Clock::time_point now) const;

  private:
    void frame(Clock::time_point now);

    FrameBounds bounds_;
    // The header being read: its bytes so far, and how many it has in all once its second byte is in.
    std::uint8_t header_[14] = {};
    std::size_t header_size_ = 0;
    std::uint64_t payload_left_ = 0;  // of the frame whose header was read
    bool in_message_ = false;
    int fragments_ = 0;
    Clock::time_point message_start_{};
    int frames_this_second_ = 0;
    Clock::time_point second_start_{};
    bool over_ = false;
};

}  // namespace aula
