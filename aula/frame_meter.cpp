/*
 * Follows the frames in a byte stream by their headers and skips their payloads, raising a flag
 * that stays up once a bound is passed. Its state lives between calls, so a header or a payload
 * may be split anywhere across them.
 */
#include "aula/frame_meter.h"

#include <algorithm>

namespace aula {

namespace {

// A client's header: two bytes, the length's 2 or 8 more, and the 4 of its mask.
std::size_t header_length(const std::uint8_t* header) {
    const std::uint8_t length = header[1] & 0x7F;
    const std::size_t extended = length == 126 ? 2 : length == 127 ? 8 : 0;
    return 2 + extended + ((header[1] & 0x80) != 0 ? 4 : 0);
}

// Lengths up to 125 sit in the second byte; 126 and 127 announce 2 or 8 more, highest first: 0x01,
// 0x00 is 256.
std::uint64_t payload_length(const std::uint8_t* header) {
    const std::uint8_t length = header[1] & 0x7F;
    if (length < 126) return length;
    const std::size_t bytes = length == 126 ? 2 : 8;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) value = value << 8 | header[2 + i];
    return value;
}

}  // namespace

bool FrameMeter::feed(std::span<const std::uint8_t> bytes, Clock::time_point now) {
    for (std::size_t at = 0; at < bytes.size() && !over_;) {
        if (payload_left_ > 0) {
            const std::uint64_t skipped = std::min<std::uint64_t>(payload_left_, bytes.size() - at);
            payload_left_ -= skipped;
            at += static_cast<std::size_t>(skipped);
            continue;
        }
        header_[header_size_++] = bytes[at++];
        // The second byte says how long the header is, so it must be in first. The longest, 2 + 8
        // + 4, fills header_ exactly.
        if (header_size_ < 2 || header_size_ < header_length(header_)) continue;
        payload_left_ = payload_length(header_);
        frame(now);
        header_size_ = 0;
    }
    return !over_;
}

void FrameMeter::frame(Clock::time_point now) {
    if (now - second_start_ >= std::chrono::seconds(1)) {
        second_start_ = now;
        frames_this_second_ = 0;
    }
    if (++frames_this_second_ > bounds_.frames_per_second) over_ = true;
    const std::uint8_t opcode = header_[0] & 0x0F;
    const bool last = (header_[0] & 0x80) != 0;
    // Control frames count towards the frames of the second, but not as fragments.
    if (opcode >= 0x8) return;  // a control frame, between a message's fragments or not
    if (opcode != 0x0) {
        in_message_ = true;
        fragments_ = 0;
        message_start_ = now;
    }
    if (++fragments_ > bounds_.fragments_per_message ||
        (in_message_ && now - message_start_ > bounds_.message_time))
        over_ = true;
    if (last) in_message_ = false;
}

bool FrameMeter::over(Clock::time_point now) const {
    // Checks the clock too, since feed notices a stalled message only when another frame's header
    // arrives.
    return over_ || (in_message_ && now - message_start_ > bounds_.message_time);
}

}  // namespace aula
