#include "console/terminal_device.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "console/real_time.h"
#include "console/terminal_session.h"
#include "sistema/write_all.h"

namespace console {

std::unique_ptr<TerminalDevice> TerminalDevice::open(const ProgramLook& look) {
    const int input = STDIN_FILENO;
    const int output = STDOUT_FILENO;
    if (!isatty(input) || !isatty(output)) return nullptr;
    const Environment environment = current_environment();
    TerminalProfile profile = profile_for(environment);
    profile.reverse_video_backgrounds = look.reverse_video_backgrounds;
    profile.mouse_clicks = look.mouse_clicks;
    if (!session::take(input, output, profile)) return nullptr;
    return std::unique_ptr<TerminalDevice>(
        new TerminalDevice(input, output, profile, input_encoding(environment), look.too_small_notice));
}

TerminalDevice::TerminalDevice(int input, int output, const TerminalProfile& profile, InputEncoding encoding,
                               const char* too_small_notice)
    : input_(input),
      output_(output),
      renderer_(profile),
      decoder_(encoding),
      too_small_notice_(too_small_notice) {
    frame_.reserve(std::size_t{32} * 1024);
    measure();
    if (too_small_) redraw();  // the notice at once: the program may not show anything for a while
}

TerminalDevice::~TerminalDevice() {
    session::restore();
    session::speaker().close();
}

// A terminal larger than the screen shows it centred; a smaller one shows why it cannot.
void TerminalDevice::measure() {
    winsize size{};
    const bool measured = ioctl(output_, TIOCGWINSZ, &size) == 0;
    if (!measured && session::hung_up(errno)) session::hang_up();
    if (!measured || size.ws_col == 0 || size.ws_row == 0) {
        size.ws_col = CellScreen::columns;
        size.ws_row = CellScreen::rows;
    }
    columns_ = size.ws_col;
    rows_ = size.ws_row;
    too_small_ = columns_ < CellScreen::columns || rows_ < CellScreen::rows;
    column_offset_ = std::max(0, (columns_ - CellScreen::columns) / 2);
    row_offset_ = std::max(0, (rows_ - CellScreen::rows) / 2);
    renderer_.place(column_offset_, row_offset_, columns_);
}

void TerminalDevice::show(const CellScreen& screen) {
    if (!session::taken() || too_small_) {
        latest_ = screen;
        repaint_ = true;
        return;
    }
    frame_.clear();
    if (repaint_) {
        renderer_.draw_all(screen, frame_);
        repaint_ = false;
    } else {
        renderer_.draw_changes(latest_, screen, frame_);
    }
    latest_ = screen;
    write_out();
}

// Everything again, on a terminal whose contents are lost: after a resize or a resume.
void TerminalDevice::redraw() {
    if (!session::taken()) return;
    if (too_small_) {
        char notice[256];
        std::snprintf(notice, sizeof notice, too_small_notice_, columns_, rows_);
        frame_.clear();
        renderer_.draw_notice(notice, columns_, rows_, frame_);
        repaint_ = true;
        write_out();
        return;
    }
    repaint_ = true;
    show(latest_);
}

void TerminalDevice::write_out() {
    if (frame_.empty()) return;
    if (session::hung_up(sistema::write_all(output_, frame_.data(), frame_.size()))) session::hang_up();
}

std::uint8_t TerminalDevice::read_key_byte() {
    while (keys_.empty() || too_small_ || !session::taken()) pump(std::nullopt);
    const std::uint8_t key = keys_.front();
    keys_.pop_front();
    return key;
}

// The terminal counts its own cells; the screen sits centred in a larger one.
ClickedCell TerminalDevice::last_click() const {
    const ClickedCell cell = keys_.last_click();
    return {cell.column - column_offset_, cell.row - row_offset_};
}

void TerminalDevice::sleep(std::chrono::milliseconds duration) {
    real_time::sleep(duration, [this](Time deadline) { pump(deadline); });
}

void TerminalDevice::tone(int hertz) {
    if (hertz > 0) {
        session::speaker().start(hertz);
    } else {
        session::speaker().stop();
    }
}

void TerminalDevice::pump(std::optional<Time> until) {
    // Resumed in the background, the terminal is left alone (not even read) until the program is brought
    // to the foreground, which a shell may do without a signal: so look now and then.
    constexpr Time background_check{200};
    if (!session::taken() && session::retake()) {
        measure();
        redraw();
    }
    std::optional<Time> wake = until;
    if (const auto due = decoder_.deadline()) wake = wake ? std::min(*wake, *due) : *due;
    if (!session::taken())
        wake =
            wake ? std::min(*wake, real_time::now() + background_check) : real_time::now() + background_check;
    const int timeout = real_time::poll_timeout(wake);
    pollfd watched[2] = {{session::wake_descriptor(), POLLIN, 0}, {input_, POLLIN, 0}};
    const nfds_t count = session::taken() ? 2 : 1;
    if (::poll(watched, count, timeout) > 0) {
        if ((watched[0].revents & POLLIN) != 0) handle_events();
        if ((watched[1].revents & POLLIN) != 0) {
            read_input();
        } else if ((watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            session::hang_up();
        }
    }
    decoder_.advance_to(real_time::now());
    take_decoded_keys();
}

void TerminalDevice::handle_events() {
    const session::Events events = session::take_events();
    if (events.ending) session::end();
    if (events.continued && !session::retake()) return;
    if (events.resized || events.continued) {
        measure();
        redraw();  // after a resume the terminal may show anything: the shell had it
    }
}

// Everything that is there, in as few reads as it takes. Poll said there was something, so a first read
// that finds nothing (or fails) is the end of input: the terminal hung up.
void TerminalDevice::read_input() {
    unsigned char bytes[4096];
    for (bool first = true;; first = false) {
        const ssize_t count = ::read(input_, bytes, sizeof bytes);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) return;
        if (count < 0 || (count == 0 && first)) session::hang_up();
        const Time arrival = real_time::now();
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
