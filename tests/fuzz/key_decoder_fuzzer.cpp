// libFuzzer target for the key decoder. Whatever a terminal (or a line of noise) sends, the decoder must
// never crash, never grow, never invent a key, and never depend on how the bytes were split into reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/key_decoder.h"

namespace {

using console::KeyDecoder;
using Keys = std::vector<std::uint8_t>;

void check(bool holds) {
    if (!holds) std::abort();
}

void take(KeyDecoder& decoder, Keys& keys) {
    while (decoder.has_key_byte()) keys.push_back(decoder.take_key_byte());
}

// The scan codes the decoder can give after a 0: Ctrl+@, Shift+Tab, the cursor and function keys.
bool is_scan_code(std::uint8_t code) {
    return code == 3 || code == 15 || (code >= 59 && code <= 68) || code == 71 || code == 72 || code == 73 ||
           code == 75 || code == 77 || (code >= 79 && code <= 83) || code == 133 || code == 134;
}

// The bytes that may follow Esc to begin a sequence.
bool is_introducer(std::uint8_t byte) {
    return byte == '[' || byte == 'O' || byte == ']' || byte == 'P' || byte == '_' || byte == '^' ||
           byte == 'X';
}

// Gaps between reads always shorter than the sequence timeout, taken from the input itself.
Keys decode(const std::uint8_t* data, std::size_t size, bool split) {
    KeyDecoder decoder;
    Keys keys;
    KeyDecoder::Time now{0};
    for (std::size_t i = 0; i < size; ++i) {
        if (split) now += KeyDecoder::Time{data[i] % 24};
        decoder.feed(data[i], now);
        take(decoder, keys);
    }
    decoder.finish();
    take(decoder, keys);
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static_assert(sizeof(KeyDecoder) < 256, "the decoder holds no more than a fixed little state");
    const Keys keys = decode(data, size, false);

    // The same keys however the bytes were split into reads.
    check(decode(data, size, true) == keys);

    // No byte gives more than one key, and a key is at most two key bytes.
    check(keys.size() <= 2 * size);

    // Every 0 is followed by a scan code the keyboard has.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != 0) continue;
        check(i + 1 < keys.size() && is_scan_code(keys[i + 1]));
        ++i;
    }

    // ASCII without NUL and without a sequence's introducer comes out as it went in, every Esc a key of
    // its own (Enter as 13, Backspace as 8).
    bool plain = true;
    for (std::size_t i = 0; i < size; ++i)
        plain = plain && data[i] != 0 && data[i] < 0x80 && !is_introducer(data[i]);
    if (plain) {
        check(keys.size() == size);
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint8_t expected = data[i] == '\n' ? 13 : data[i] == 0x7F ? 8 : data[i];
            check(keys[i] == expected);
        }
    }

    // Whatever came before, a key typed after a pause arrives, last, and nothing is left pending.
    KeyDecoder decoder;
    for (std::size_t i = 0; i < size; ++i) decoder.feed(data[i], KeyDecoder::Time{0});
    Keys ignored;
    take(decoder, ignored);
    decoder.feed('z', KeyDecoder::Time{1000});
    Keys after_pause;
    take(decoder, after_pause);
    check(!after_pause.empty() && after_pause.back() == 'z');
    check(!decoder.deadline().has_value());
    return 0;
}
