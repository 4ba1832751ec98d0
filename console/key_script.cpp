/*
 * Builds key input by appending to two parallel queues, key bytes and arrival times. Every builder
 * ends in put, which pushes to both, so one index fits both. Calls chain, and their order is the
 * reading order.
 */
#include "console/key_script.h"

#include "console/cp437.h"
#include "console/key_decoder.h"

namespace console {

KeyScript& KeyScript::text(std::string_view utf8) {
    for (const char character : cp437_from_utf8(utf8)) put(static_cast<std::uint8_t>(character));
    return *this;
}

KeyScript& KeyScript::key(ScanCode code, int times) {
    for (int i = 0; i < times; ++i) {
        put(0);
        put(static_cast<std::uint8_t>(code));
    }
    return *this;
}

KeyScript& KeyScript::click(int column, int row) {
    key(ScanCode::click);
    put(static_cast<std::uint8_t>(column));
    put(static_cast<std::uint8_t>(row));
    return *this;
}

KeyScript& KeyScript::raw(std::string_view terminal_bytes) {
    KeyDecoder decoder;
    const auto take_keys = [&] {
        while (decoder.has_key_byte()) put(decoder.take_key_byte());
    };
    // All bytes carry time 0, so no pause splits a sequence; keys are taken after each feed
    // because the decoder's queue is small.
    for (const char byte : terminal_bytes) {
        decoder.feed(static_cast<std::uint8_t>(byte), KeyDecoder::Time{0});
        take_keys();
    }
    decoder.finish();
    take_keys();
    return *this;
}

KeyScript& KeyScript::repeat(std::uint8_t key_byte, int times) {
    for (int i = 0; i < times; ++i) put(key_byte);
    return *this;
}

KeyScript& KeyScript::at(std::chrono::milliseconds time, const KeyScript& keys) {
    // Only the bytes are taken: arrival times set inside keys give way to this one.
    for (const std::uint8_t key_byte : keys.bytes_) put(key_byte, time);
    return *this;
}

void KeyScript::put(std::uint8_t key_byte, std::optional<std::chrono::milliseconds> arrival) {
    bytes_.push_back(key_byte);
    arrivals_.push_back(arrival);
}

}  // namespace console
