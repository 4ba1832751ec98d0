#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace console {

// Which character set the terminal's keyboard sends: UTF-8, or one byte per character (ISO 8859-1).
enum class InputEncoding { utf8, latin1 };

// Turns the bytes a terminal sends into the key bytes the console delivers: a character key gives its
// code page 437 code, a key without a character gives 0 and then its scan code. It does no I/O and has no
// clock: it is told the time with every byte and when time passes, so every case can be tested exactly.
// A press of the main mouse button (xterm's SGR report, which the page sends for a touch too) gives 0, the
// click scan code, and then two bytes more, the column and the row it reported: the key queue keeps them
// with the key.
class KeyDecoder {
  public:
    using Time = std::chrono::milliseconds;  // on any monotonic clock
    // A sequence arrives in one burst: a pause this long after Esc means the Esc key itself, and a pause
    // this long inside a sequence ends it (swallowed).
    static constexpr Time sequence_timeout{25};
    // Enough for what one byte can complete; take the key bytes out after each feed.
    static constexpr std::size_t capacity = 16;

    explicit KeyDecoder(InputEncoding encoding = InputEncoding::utf8) : encoding_(encoding) {}

    void feed(std::uint8_t byte, Time now);
    // Settles a sequence whose time is up.
    void advance_to(Time now);
    // Settles whatever is pending as if its time were up (nothing more will come).
    void finish();
    // When advance_to will settle the pending sequence, if there is one.
    std::optional<Time> deadline() const;

    bool has_key_byte() const { return count_ > 0; }
    std::uint8_t take_key_byte();

  private:
    enum class State {
        ground,
        escape,          // after ESC
        csi,             // after ESC [
        linux_function,  // after ESC [ [ (the Linux console's F1-F5)
        mouse,           // the three raw bytes of an X10 mouse report
        ss3,             // after ESC O
        string,          // OSC, DCS, APC, PM or SOS: up to BEL or ESC backslash
        string_escape,   // ESC inside such a string
        utf8,            // inside a multi-byte character
    };

    void handle(std::uint8_t byte);
    void ground(std::uint8_t byte);
    void escape(std::uint8_t byte);
    void csi(std::uint8_t byte);
    void ss3(std::uint8_t byte);
    void string(std::uint8_t byte);
    void utf8(std::uint8_t byte);
    void start_sequence(State state);
    void finish_csi(std::uint8_t final_byte);
    void finish_mouse_report(std::uint8_t final_byte);
    void settle();
    void character(char32_t code_point);
    void escape_then(std::uint8_t byte);
    void push(std::uint8_t key_byte);
    void scan_code(std::uint8_t code) {
        push(0);
        push(code);
    }

    InputEncoding encoding_;
    State state_ = State::ground;
    Time last_byte_{0};

    // The sequence being read.
    int length_ = 0;  // bytes after the introducer
    std::uint8_t introducer_ = 0;
    bool string_has_content_ = false;
    std::uint8_t private_marker_ = 0;  // the private marker a sequence began with, if any
    bool intermediate_ = false;
    bool malformed_ = false;
    int parameter_count_ = 0;
    std::array<int, 3> parameters_{};
    int mouse_bytes_left_ = 0;

    // The character being read.
    char32_t code_point_ = 0;
    char32_t smallest_ = 0;
    int continuation_left_ = 0;

    std::array<std::uint8_t, capacity> queue_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace console
