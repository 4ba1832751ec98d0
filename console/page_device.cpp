#include "console/page_device.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/page_protocol.h"
#include "console/real_time.h"

namespace console {

namespace {

bool ends_a_sentence(char last) {
    return last == '.' || last == '?' || last == '!' || last == ':' || last == ';';
}

// Appends part to what is to be said with its runs of blanks (the padding of the quiz's fields) made one
// space, and a full stop between it and a part that did not end its own sentence.
void add_to_announcement(std::string_view part, std::string& said) {
    const std::size_t start = said.size();
    for (const char c : part) {
        if (c != ' ' || (said.size() > start && said.back() != ' ')) said.push_back(c);
    }
    if (said.size() > start && said.back() == ' ') said.pop_back();
    if (said.size() == start || start == 0) return;
    said.insert(start, ends_a_sentence(said[start - 1]) ? " " : ". ");
}

}  // namespace

PageDevice::PageDevice(int socket) : socket_(socket) {
    message_.reserve(page::message_limit);
    frame_.reserve(page::message_limit);
    page::append_hello(message_);
    send();
}

PageDevice::~PageDevice() { ::close(socket_); }

namespace {

void send_message(int socket, std::string& message) {
    for (;;) {
        if (::send(socket, message.data(), message.size(), MSG_NOSIGNAL) >= 0) break;
        if (errno != EINTR) throw PageClosed();
    }
    message.clear();
}

}  // namespace

void PageDevice::send() {
    send_frame();
    send_message(socket_, message_);
}

void PageDevice::send_frame() {
    if (!frame_.empty()) send_message(socket_, frame_);
}

void PageDevice::show(const CellScreen& screen) {
    const bool first = !shown_;
    send_frame();
    page::append_cells(first ? nullptr : &*shown_, screen, frame_);
    // A hidden cursor's moves (the bar's, on a question) are not sent: the message that shows it says where.
    const page::CursorLook look = page::cursor_look(screen.cursor_shape());
    const bool moved = first || shown_->cursor_column() != screen.cursor_column() ||
                       shown_->cursor_row() != screen.cursor_row();
    if (first || look != page::cursor_look(shown_->cursor_shape()) ||
        (moved && look != page::CursorLook::hidden)) {
        page::append_cursor(screen, message_);
        send();
    }
    shown_ = screen;
}

void PageDevice::tone(int hertz) {
    hertz_ = std::max(hertz, 0);
    if (hertz_ == 0 && page_tone_ != 0) {
        page::append_tone(0, 0, message_);
        send();
        page_tone_ = 0;
    }
}

void PageDevice::announce(std::string_view text) {
    if (announcement_.size() < page::announcement_limit) add_to_announcement(text, announcement_);
}

std::uint8_t PageDevice::read_key_byte() {
    // A tone left on while the quiz waits for a key sounds until the quiz changes it.
    if (hertz_ != page_tone_ && hertz_ != 0) {
        page::append_tone(hertz_, page::until_next_tone, message_);
        send();
        page_tone_ = hertz_;
    }
    if (!announcement_.empty()) {
        if (frame_.empty())
            page::append_announcement(announcement_, frame_);
        else
            page::append_announcement_to_cells(announcement_, frame_);
        announcement_.clear();
    }
    send_frame();
    while (keys_.empty()) pump(std::nullopt);
    const std::uint8_t key = keys_.front();
    keys_.pop_front();
    return key;
}

void PageDevice::sleep(std::chrono::milliseconds duration) {
    // A tone on during a sleep is sent with the sleep's length, so the page ends it on time by itself.
    if (hertz_ != 0 && hertz_ != page_tone_ && duration.count() > 0) {
        const auto length =
            std::min<std::chrono::milliseconds::rep>(duration.count(), page::until_next_tone - 1);
        page::append_tone(hertz_, static_cast<std::uint16_t>(length), message_);
        send();
        page_tone_ = 0;
    }
    send_frame();
    real_time::sleep(duration, [this](Time deadline) { pump(deadline); });
}

void PageDevice::pump(std::optional<Time> until) {
    pollfd watched{socket_, POLLIN, 0};
    const int ready = ::poll(&watched, 1, real_time::poll_timeout(until));
    if (ready < 0 && errno != EINTR) throw PageClosed();
    if (ready <= 0) return;
    if ((watched.revents & POLLIN) != 0) {
        receive();
    } else if ((watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        throw PageClosed();
    }
}

// One key message; one that is too long is no key and is dropped whole.
void PageDevice::receive() {
    unsigned char bytes[page::key_message_limit];
    ssize_t count = 0;
    do {
        count = ::recv(socket_, bytes, sizeof bytes, MSG_TRUNC | MSG_DONTWAIT);
    } while (count < 0 && errno == EINTR);
    if (count < 0 && errno == EAGAIN) return;
    if (count <= 0) throw PageClosed();  // a message is never empty: this is the end of input
    if (static_cast<std::size_t>(count) > sizeof bytes) return;
    if (count == 1 && bytes[0] == static_cast<unsigned char>(page::page_again)) return show_again();
    const Time arrival = real_time::now();
    for (ssize_t i = 0; i < count; ++i) {
        decoder_.feed(bytes[i], arrival);
        while (decoder_.has_key_byte()) keys_.push_back(decoder_.take_key_byte());
    }
    decoder_.finish();
    while (decoder_.has_key_byte()) keys_.push_back(decoder_.take_key_byte());
}

// A new page knows nothing yet: it gets what a first page got, and the screen as it is now.
void PageDevice::show_again() {
    page::append_hello(message_);
    send();
    if (!shown_) return;
    const CellScreen screen = *shown_;
    shown_.reset();
    show(screen);
    if (page_tone_ != 0) {
        page::append_tone(page_tone_, page::until_next_tone, message_);
        send();
    }
}

void PageDevice::end(int status) {
    page::append_ended(status, message_);
    send();
}

}  // namespace console
