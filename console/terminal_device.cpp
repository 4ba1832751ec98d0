#include "console/terminal_device.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/speaker.h"
#include "console/write_all.h"

namespace console {
namespace {

constexpr int hang_up_status = 1;

// Everything the one restore routine needs, prepared before the terminal is changed, so that the routine
// can run anywhere (at exit, or in a signal handler) with nothing but write(2), tcsetattr and ioctl.
struct Restoration {
    int input = -1;
    int output = -1;
    termios saved{};
    char sequence[128]{};
    std::size_t length = 0;
    std::optional<Speaker> speaker;
    std::atomic<bool> taken{false};
};
Restoration restoration;
static_assert(std::atomic<bool>::is_always_lock_free);

void add_to_restore(const char* bytes) {
    const std::size_t size = std::strlen(bytes);
    std::memcpy(restoration.sequence + restoration.length, bytes, size);
    restoration.length += size;
}

// In this order: attributes, the cursor shown in the user's own shape, autowrap, the main screen.
void prepare_restore(const TerminalProfile& profile) {
    restoration.length = 0;
    add_to_restore("\x1b[m");
    add_to_restore(profile.cursor == CursorControl::linux_console ? "\x1b[?0c" : "\x1b[0 q");
    add_to_restore("\x1b[?25h\x1b[?7h\x1b[?1049l");
}

// Idempotent: the first call gives the terminal back, any later one (another way out) finds nothing to do.
void restore_terminal() noexcept {
    if (!restoration.taken.exchange(false)) return;
    if (restoration.speaker) restoration.speaker->stop();
    write_all(restoration.output, restoration.sequence, restoration.length);
    tcsetattr(restoration.input, TCSANOW, &restoration.saved);
}

termios raw_mode(termios mode) {
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);    // keys are not echoed: the screen shows what we draw
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // keys come one by one, not a line at a time
    mode.c_lflag &= ~static_cast<tcflag_t>(ISIG);  // Ctrl+C, Ctrl+Z, Ctrl+\ are keys (3, 26, 28), not signals
    mode.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);  // Ctrl+V and Ctrl+O are keys too
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON);    // Ctrl+S and Ctrl+Q are keys (19, 17), not flow control
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL);   // Enter arrives as 13, as it was typed
    mode.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);  // nor is any other CR or LF rewritten
    mode.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);         // all eight bits arrive (UTF-8)
    mode.c_iflag &= ~static_cast<tcflag_t>(BRKINT);         // a break is no signal either
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // output goes out as written: LF moves straight down
    mode.c_cflag |= CS8;
    mode.c_cc[VMIN] = 0;  // a read takes what is there and never waits: poll does the waiting
    mode.c_cc[VTIME] = 0;
    return mode;
}

[[noreturn]] void hang_up() {
    restore_terminal();  // what still can be: the terminal may be gone
    std::exit(hang_up_status);
}

}  // namespace

std::unique_ptr<TerminalDevice> TerminalDevice::open() {
    const int input = STDIN_FILENO;
    const int output = STDOUT_FILENO;
    termios saved{};
    if (!isatty(input) || !isatty(output) || restoration.taken || tcgetattr(input, &saved) != 0)
        return nullptr;

    const TerminalProfile profile = profile_for(current_environment());
    restoration.input = input;
    restoration.output = output;
    restoration.saved = saved;
    prepare_restore(profile);
    static const bool registered = std::atexit(restore_terminal) == 0;
    (void)registered;
    restoration.speaker = Speaker::find(output, profile.cursor == CursorControl::linux_console);
    restoration.taken = true;

    const termios raw = raw_mode(saved);
    tcsetattr(input, TCSANOW, &raw);
    static constexpr char enter[] = "\x1b[?1049h\x1b[?7l";  // the alternate screen, autowrap off
    write_all(output, enter, sizeof enter - 1);
    return std::unique_ptr<TerminalDevice>(new TerminalDevice(input, output, profile));
}

TerminalDevice::TerminalDevice(int input, int output, const TerminalProfile& profile)
    : input_(input), output_(output), renderer_(profile) {
    frame_.reserve(32 * 1024);
    place_screen();
}

TerminalDevice::~TerminalDevice() {
    restore_terminal();
    if (restoration.speaker) restoration.speaker->close();
    restoration.speaker.reset();
}

TerminalDevice::Time TerminalDevice::now() {
    return std::chrono::duration_cast<Time>(std::chrono::steady_clock::now().time_since_epoch());
}

// A terminal larger than the screen shows it centred.
void TerminalDevice::place_screen() {
    winsize size{};
    if (ioctl(output_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        size.ws_col = CellScreen::columns;
        size.ws_row = CellScreen::rows;
    }
    renderer_.place(std::max(0, (size.ws_col - CellScreen::columns) / 2),
                    std::max(0, (size.ws_row - CellScreen::rows) / 2), size.ws_col);
}

void TerminalDevice::show(const CellScreen& screen) {
    frame_.clear();
    if (drawn_) {
        renderer_.draw_changes(shown_, screen, frame_);
    } else {
        renderer_.draw_all(screen, frame_);
        drawn_ = true;
    }
    shown_ = screen;
    write_out(frame_);
}

void TerminalDevice::write_out(const std::string& bytes) {
    if (!bytes.empty()) write_all(output_, bytes.data(), bytes.size());
}

std::uint8_t TerminalDevice::read_key_byte() {
    while (keys_.empty()) pump(std::nullopt);
    const std::uint8_t key = keys_.front();
    keys_.pop_front();
    return key;
}

void TerminalDevice::sleep(std::chrono::milliseconds duration) {
    const Time deadline = now() + duration;
    while (now() < deadline) pump(deadline);
}

void TerminalDevice::tone(int hertz) {
    if (!restoration.speaker) return;
    if (hertz > 0) {
        restoration.speaker->start(hertz);
    } else {
        restoration.speaker->stop();
    }
}

void TerminalDevice::pump(std::optional<Time> until) {
    std::optional<Time> wake = until;
    if (const auto due = decoder_.deadline()) wake = wake ? std::min(*wake, *due) : *due;
    int timeout = -1;
    if (wake) timeout = static_cast<int>(std::max<Time::rep>(0, (*wake - now()).count()));
    pollfd watched{input_, POLLIN, 0};
    if (::poll(&watched, 1, timeout) > 0) {
        if ((watched.revents & POLLIN) != 0) {
            read_input();
        } else if ((watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            hang_up();
        }
    }
    decoder_.advance_to(now());
    take_decoded_keys();
}

// Everything that is there, in as few reads as it takes; the terminal said there was something to read,
// so a first read that finds nothing is the end of input.
void TerminalDevice::read_input() {
    unsigned char bytes[4096];
    for (bool first = true;; first = false) {
        const ssize_t count = ::read(input_, bytes, sizeof bytes);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) return;
        if (count < 0 || (count == 0 && first)) hang_up();
        const Time arrival = now();
        for (ssize_t i = 0; i < count; ++i) {
            decoder_.feed(bytes[i], arrival);
            take_decoded_keys();
        }
        if (static_cast<std::size_t>(count) < sizeof bytes) return;
    }
}

void TerminalDevice::take_decoded_keys() {
    while (decoder_.has_key_byte()) keys_.push_back(decoder_.take_key_byte());
}

}  // namespace console
