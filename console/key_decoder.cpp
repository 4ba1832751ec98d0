#include "console/key_decoder.h"

#include <algorithm>

#include "console/cp437.h"
#include "console/keys.h"

namespace console {
namespace {

constexpr std::uint8_t escape_byte = 0x1B;
constexpr std::uint8_t bell_byte = 0x07;
constexpr std::uint8_t cancel_byte = 0x18;  // CAN and SUB abandon a sequence
constexpr std::uint8_t substitute_byte = 0x1A;
constexpr int largest_parameter = 10000;
// An SGR mouse report's first parameter: the button, with bits for the modifiers held, for a motion (32)
// and for the wheel (64).
constexpr int modifier_bits = 4 | 8 | 16;
constexpr int main_button = 0;
constexpr std::uint8_t sgr_mouse_marker = '<';

// The final letters of CSI and SS3 key sequences (rxvt's lower-case arrows included); 0 when none.
std::uint8_t letter_scan_code(std::uint8_t final_byte) {
    switch (final_byte) {
        case 'A':
        case 'a':
            return scan_byte(ScanCode::up);
        case 'B':
        case 'b':
            return scan_byte(ScanCode::down);
        case 'C':
        case 'c':
            return scan_byte(ScanCode::right);
        case 'D':
        case 'd':
            return scan_byte(ScanCode::left);
        case 'H':
            return scan_byte(ScanCode::home);
        case 'F':
            return scan_byte(ScanCode::end);
        case 'P':
            return scan_byte(ScanCode::f1);
        case 'Q':
            return scan_byte(ScanCode::f2);
        case 'R':
            return scan_byte(ScanCode::f3);
        case 'S':
            return scan_byte(ScanCode::f4);
        case 'Z':
            return scan_byte(ScanCode::shift_tab);
        default:
            return 0;
    }
}

// The numbers of the ESC [ n ~ forms (vt220, xterm, rxvt and the Linux console); 0 when none.
std::uint8_t numbered_scan_code(int number) {
    switch (number) {
        case 1:
        case 7:
            return scan_byte(ScanCode::home);
        case 2:
            return scan_byte(ScanCode::insert);
        case 3:
            return scan_byte(ScanCode::del);
        case 4:
        case 8:
            return scan_byte(ScanCode::end);
        case 5:
            return scan_byte(ScanCode::page_up);
        case 6:
            return scan_byte(ScanCode::page_down);
        case 11:
            return scan_byte(ScanCode::f1);
        case 12:
            return scan_byte(ScanCode::f2);
        case 13:
            return scan_byte(ScanCode::f3);
        case 14:
            return scan_byte(ScanCode::f4);
        case 15:
            return scan_byte(ScanCode::f5);
        case 17:
            return scan_byte(ScanCode::f6);
        case 18:
            return scan_byte(ScanCode::f7);
        case 19:
            return scan_byte(ScanCode::f8);
        case 20:
            return scan_byte(ScanCode::f9);
        case 21:
            return scan_byte(ScanCode::f10);
        case 23:
            return scan_byte(ScanCode::f11);
        case 24:
            return scan_byte(ScanCode::f12);
        default:
            return 0;
    }
}

// The numeric keypad in application mode sends its characters as SS3 sequences.
std::uint8_t keypad_character(std::uint8_t final_byte) {
    // 'p' to 'y' stand for the digits in order, so 's' gives '0' + 3 = '3'.
    if (final_byte >= 'p' && final_byte <= 'y') return static_cast<std::uint8_t>('0' + final_byte - 'p');
    switch (final_byte) {
        case 'M':
            return '\r';
        case 'X':
            return '=';
        case 'j':
            return '*';
        case 'k':
            return '+';
        case 'l':
            return ',';
        case 'm':
            return '-';
        case 'n':
            return '.';
        case 'o':
            return '/';
        default:
            return 0;
    }
}

bool is_final(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool is_parameter(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool is_intermediate(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }

}  // namespace

void KeyDecoder::feed(std::uint8_t byte, Time now) {
    // Must run before last_byte_ changes: with the new time already stored the gap would be zero,
    // and a lone Esc would merge with a key typed long after it.
    advance_to(now);
    last_byte_ = now;
    handle(byte);
}

void KeyDecoder::advance_to(Time now) {
    if (state_ != State::ground && now - last_byte_ >= sequence_timeout) settle();
}

// With no more input coming, an open sequence is settled without waiting for the timeout, so a
// final lone Esc still counts as a key.
void KeyDecoder::finish() {
    if (state_ != State::ground) settle();
}

// The moment at which advance_to would settle the open sequence, counted from its latest byte;
// empty when nothing is pending.
std::optional<KeyDecoder::Time> KeyDecoder::deadline() const {
    if (state_ == State::ground) return std::nullopt;
    return last_byte_ + sequence_timeout;
}

// Requires a queued byte; the count is not checked here.
std::uint8_t KeyDecoder::take_key_byte() {
    const std::uint8_t key = queue_[head_];
    head_ = (head_ + 1) % capacity;
    --count_;
    return key;
}

void KeyDecoder::push(std::uint8_t key_byte) {
    // A full queue drops the newest byte and keeps the older ones in order.
    if (count_ == capacity) return;
    queue_[(head_ + count_) % capacity] = key_byte;
    ++count_;
}

void KeyDecoder::handle(std::uint8_t byte) {
    switch (state_) {
        case State::ground:
            ground(byte);
            break;
        case State::escape:
            escape(byte);
            break;
        case State::csi:
            csi(byte);
            break;
        case State::linux_function:
            state_ = State::ground;
            // ESC [ [ A to ESC [ [ E are F1 to F5, which relies on their scan codes being
            // consecutive.
            if (byte >= 'A' && byte <= 'E')
                scan_code(static_cast<std::uint8_t>(scan_byte(ScanCode::f1) + byte - 'A'));
            break;
        case State::mouse:
            // The three bytes of a mouse report are counted off unread, as they could look like
            // keys.
            if (--mouse_bytes_left_ == 0) state_ = State::ground;
            break;
        case State::ss3:
            ss3(byte);
            break;
        case State::string:
        case State::string_escape:
            string(byte);
            break;
        case State::utf8:
            utf8(byte);
            break;
    }
}

void KeyDecoder::ground(std::uint8_t byte) {
    if (byte == escape_byte) {
        // No key yet: the next byte or the timeout decides whether this was Esc itself.
        state_ = State::escape;
    } else if (byte == 0) {
        // A bare 0 would read as the prefix of a scan code, so this key goes out as one.
        scan_code(scan_byte(ScanCode::ctrl_at));
    } else if (byte == '\r' || byte == '\n') {
        push(enter_key);
    } else if (byte == 0x7F || byte == '\b') {
        push(backspace_key);
    } else if (byte < 0x80) {
        push(byte);
    } else if (encoding_ == InputEncoding::latin1) {
        character(byte);
    } else {
        // A lead byte sets how many continuation bytes follow and the least value they may encode.
        if (byte >= 0xC2 && byte <= 0xDF) {
            continuation_left_ = 1;
            smallest_ = 0x80;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            continuation_left_ = 2;
            // E0 80 80, for example, decodes to 0, below 0x800, and is refused as overlong.
            smallest_ = 0x800;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            continuation_left_ = 3;
            smallest_ = 0x10000;
        } else {
            return;  // a stray continuation byte or a byte UTF-8 never uses
        }
        // Masks off the length bits: C3 leaves 3, and a following A9 makes 3 x 64 + 0x29 = 0xE9,
        // é, pushed as code page 437 byte 0x82.
        code_point_ = byte & (0x3F >> continuation_left_);
        state_ = State::utf8;
    }
}

void KeyDecoder::utf8(std::uint8_t byte) {
    if ((byte & 0xC0) != 0x80) {  // the character was cut short: drop it, and read this byte afresh
        // Ground must be set first, since this byte may itself open a sequence and change the
        // state.
        state_ = State::ground;
        ground(byte);
        return;
    }
    code_point_ = (code_point_ << 6) | (byte & 0x3F);
    if (--continuation_left_ > 0) return;
    state_ = State::ground;
    // The lead byte alone cannot rule out ED A0 80 (a surrogate) or F4 90 80 80 (past U+10FFFF),
    // so the finished value is tested.
    const bool surrogate = code_point_ >= 0xD800 && code_point_ <= 0xDFFF;
    if (code_point_ >= smallest_ && !surrogate && code_point_ <= 0x10FFFF) character(code_point_);
}

// A character that is a control code in code page 437 (its symbols ☺, ♥ ...) would read as a control key.
void KeyDecoder::character(char32_t code_point) {
    const int code = cp437_code(code_point);
    if (code >= 0x20 && code != 0x7F) push(static_cast<std::uint8_t>(code));
}

void KeyDecoder::start_sequence(State state) {
    state_ = state;
    length_ = 0;
    string_has_content_ = false;
    private_marker_ = 0;
    intermediate_ = false;
    malformed_ = false;
    parameter_count_ = 0;
    parameters_ = {};
}

void KeyDecoder::escape(std::uint8_t byte) {
    switch (byte) {
        case escape_byte:
            push(escape_key);
            break;  // the first Esc was a key of its own; the second may start anything
        case '[':
            start_sequence(State::csi);
            break;
        case 'O':
            start_sequence(State::ss3);
            break;
        // Operating system, device control and similar strings carry no key, so their text is
        // skipped up to the terminator.
        case ']':
        case 'P':
        case '_':
        case '^':
        case 'X':
            start_sequence(State::string);
            introducer_ = byte;
            break;
        default:
            // Keys typed together arrive together: Esc and then a key that begins no sequence are two keys.
            escape_then(byte);
            break;
    }
}

void KeyDecoder::escape_then(std::uint8_t byte) {
    state_ = State::ground;
    push(escape_key);
    ground(byte);
}

void KeyDecoder::csi(std::uint8_t byte) {
    const bool first = length_++ == 0;
    if (is_parameter(byte)) {
        if (byte >= '<') {  // a private marker: replies and reports, never a key but a mouse report
            if (!first) malformed_ = true;
            private_marker_ = byte;
            return;
        }
        if (parameter_count_ == 0) parameter_count_ = 1;
        if (byte == ';') {
            ++parameter_count_;
        } else if (byte == ':') {
            malformed_ = true;
        } else if (parameter_count_ <= 3) {
            int& value = parameters_[static_cast<std::size_t>(parameter_count_ - 1)];
            value = std::min(value * 10 + (byte - '0'), largest_parameter);
        }
        return;
    }
    if (is_intermediate(byte)) {
        // rxvt ends its shifted ESC [ n $ keys on a dollar sign, which elsewhere is an intermediate byte.
        if (byte == '$' && !intermediate_ && private_marker_ == 0 && parameter_count_ == 1) {
            finish_csi(byte);
            return;
        }
        intermediate_ = true;
        return;
    }
    if (is_final(byte)) {
        if (first && byte == '[') {
            state_ = State::linux_function;
        } else if (first && byte == 'M') {
            state_ = State::mouse;
            mouse_bytes_left_ = 3;
        } else {
            finish_csi(byte);
        }
        return;
    }
    // Anything else cuts the sequence short: it is dropped, and the byte read afresh.
    state_ = State::ground;
    if (byte == escape_byte) {
        state_ = State::escape;
    } else if (byte != cancel_byte && byte != substitute_byte) {
        ground(byte);
    }
}

void KeyDecoder::finish_csi(std::uint8_t final_byte) {
    state_ = State::ground;
    if (private_marker_ == sgr_mouse_marker) return finish_mouse_report(final_byte);
    if (private_marker_ != 0 || intermediate_ || malformed_ || parameter_count_ > 2) return;
    std::uint8_t code = 0;
    if (final_byte == '~' || final_byte == '^' || final_byte == '@' || final_byte == '$') {
        if (parameter_count_ >= 1) code = numbered_scan_code(parameters_[0]);
    } else if (parameter_count_ == 0 || parameters_[0] <= 1) {
        code = letter_scan_code(final_byte);
    }
    if (code != 0) scan_code(code);
}

// ESC [ < button ; column ; row M for a press, m for a release: only a press of the main button is a click.
void KeyDecoder::finish_mouse_report(std::uint8_t final_byte) {
    if (final_byte != 'M' || intermediate_ || malformed_ || parameter_count_ != 3) return;
    if ((parameters_[0] & ~modifier_bits) != main_button) return;
    const int column = parameters_[1];
    const int row = parameters_[2];
    if (column < 1 || column > 255 || row < 1 || row > 255) return;
    scan_code(scan_byte(ScanCode::click));
    push(static_cast<std::uint8_t>(column));
    push(static_cast<std::uint8_t>(row));
}

void KeyDecoder::ss3(std::uint8_t byte) {
    ++length_;
    if (is_parameter(byte)) return;  // old terminals put a modifier digit here
    state_ = State::ground;
    if (is_final(byte)) {
        // Z means Shift+Tab only after ESC [, so it is ruled out here.
        if (const std::uint8_t code = letter_scan_code(byte); code != 0 && byte != 'Z') {
            scan_code(code);
        } else if (const std::uint8_t character = keypad_character(byte); character != 0) {
            // Goes through ground rather than push so that the keypad's '\r' becomes enter_key.
            ground(character);
        }
    } else if (byte == escape_byte) {
        state_ = State::escape;
    } else if (byte != cancel_byte && byte != substitute_byte) {
        ground(byte);
    }
}

void KeyDecoder::string(std::uint8_t byte) {
    if (state_ == State::string_escape) {
        if (byte == '\\') {
            state_ = State::ground;
            return;
        }
        // Not a terminator: the string ended there, and that ESC began a new sequence.
        state_ = State::escape;
        // A second ESC is not passed on, as escape would push an Esc key for it.
        if (byte != escape_byte) escape(byte);
        return;
    }
    if (byte == escape_byte) {
        state_ = State::string_escape;
    } else if (byte == bell_byte || byte == cancel_byte || byte == substitute_byte) {
        state_ = State::ground;
    } else {
        // The text itself is discarded; settle needs only to know there was some.
        string_has_content_ = true;
    }
}

// The time is up: an introducer with nothing after it was Esc and that key; anything longer is dropped.
void KeyDecoder::settle() {
    const State state = state_;
    state_ = State::ground;
    switch (state) {
        case State::escape:
            push(escape_key);
            break;
        case State::csi:
            // Esc and [ typed without more give those two keys; a cut "ESC [ 1" gives nothing.
            if (length_ == 0) escape_then('[');
            break;
        case State::ss3:
            if (length_ == 0) escape_then('O');
            break;
        case State::string:
            if (!string_has_content_) escape_then(introducer_);
            break;
        case State::string_escape:
            if (!string_has_content_) {
                escape_then(introducer_);
                // Esc, ] and Esc typed by hand come out as three keys in that order.
                push(escape_key);
            }
            break;
        default:
            break;
    }
}

}  // namespace console
