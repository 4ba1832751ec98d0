/*
 * Checks the limits FrameMeter sets on a client's WebSocket frames: fragments in a message, time
 * to finish one, and frames in a second. The tests build raw frames and feed them with made-up
 * times counted from one starting instant, so nothing has to wait. The meter must find frame
 * headers in a byte stream cut at any point.
 */
#include "aula/frame_meter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using aula::FrameMeter;
using namespace std::chrono_literals;

// A client's frame: masked (the mask all zeros), with its payload.
std::vector<std::uint8_t> frame(std::uint8_t first, const std::string& payload = {}) {
    std::vector<std::uint8_t> bytes{first};
    if (payload.size() < 126) {
        bytes.push_back(static_cast<std::uint8_t>(0x80 | payload.size()));
    } else {
        // A length of 126 means that the real one follows in two bytes, high byte first: 600 is
        // sent as 0x02 0x58. Payloads here must stay below 65'536 bytes.
        bytes.push_back(0x80 | 126);
        bytes.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
        bytes.push_back(static_cast<std::uint8_t>(payload.size() & 0xFF));
    }
    bytes.insert(bytes.end(), 4, 0);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}
// The high bit marks a message's final frame and the low bits its kind: 1 text, 0 continuation, 9
// ping.
constexpr std::uint8_t text_start = 0x01, text_whole = 0x81, more = 0x00, last = 0x80, ping = 0x89;

TEST(FrameMeter, BoundsAMessagesFragmentsAndItsTime) {
    const auto t = FrameMeter::Clock::now();
    FrameMeter meter;
    EXPECT_TRUE(meter.feed(frame(text_whole, "\nAna"), t));
    EXPECT_TRUE(meter.feed(frame(text_start, "\n"), t));
    // The start, these 14 and the last make exactly the sixteen allowed.
    for (int i = 0; i < 14; ++i) EXPECT_TRUE(meter.feed(frame(more), t));
    EXPECT_TRUE(meter.feed(frame(ping), t)) << "a control frame is no fragment";
    EXPECT_TRUE(meter.feed(frame(last, "Ana"), t)) << "sixteen fragments";
    EXPECT_FALSE(meter.over(t + 1h)) << "no message under way";

    FrameMeter many;
    many.feed(frame(text_start), t);
    for (int i = 0; i < 15; ++i) many.feed(frame(more), t);
    EXPECT_FALSE(many.feed(frame(more), t)) << "the seventeenth";
    // An hour later and harmless in itself, yet refused: a refusal is not undone by time.
    EXPECT_FALSE(many.feed(frame(text_whole, "c"), t + 1h)) << "and from then on";

    FrameMeter slow;
    slow.feed(frame(text_start), t);
    EXPECT_FALSE(slow.over(t + 5s));
    EXPECT_TRUE(slow.over(t + 5001ms)) << "unfinished past its time, even with nothing more sent";
    EXPECT_FALSE(slow.feed(frame(last), t + 6s));
}

TEST(FrameMeter, BoundsFramesASecond) {
    const auto t = FrameMeter::Clock::now();
    FrameMeter meter;
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(meter.feed(frame(text_whole, "c"), t + 999ms));
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(meter.feed(frame(ping), t + 2s)) << "a new second";
    // Pings count here although they are not fragments, so the 200 above have used up this second.
    EXPECT_FALSE(meter.feed(frame(text_whole, "c"), t + 2s));
}

TEST(FrameMeter, ReadsHeadersSplitAnywhereAndSkipsWhatPayloadsHold) {
    const auto t = FrameMeter::Clock::now();
    FrameMeter meter;
    // A long payload made of what would be empty fragments, were it read as headers.
    std::string payload;
    // Each six bytes look like an empty masked continuation frame. The explicit length is needed
    // because the text holds zero bytes.
    for (int i = 0; i < 100; ++i) payload += std::string("\x00\x80\x00\x00\x00\x00", 6);
    std::vector<std::uint8_t> bytes = frame(text_whole, payload);
    for (int i = 0; i < 20; ++i) {
        const auto one = frame(i % 2 == 0 ? text_whole : ping, "x");
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    // One byte at a time, so every header is split at every point. The frames after the payload
    // show that the meter finds its place again.
    for (const std::uint8_t byte : bytes) ASSERT_TRUE(meter.feed({&byte, 1}, t));
    FrameMeter fragments;
    std::vector<std::uint8_t> stream = frame(text_start);
    for (int i = 0; i < 20; ++i) {
        const auto one = frame(more);
        stream.insert(stream.end(), one.begin(), one.end());
    }
    // One start and 20 continuations come in a single call, so the limit has to be checked at each
    // frame and not once per call.
    EXPECT_FALSE(fragments.feed(stream, t)) << "many frames in one read";
}

}  // namespace
