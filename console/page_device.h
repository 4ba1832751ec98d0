#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/device.h"
#include "console/key_decoder.h"
#include "console/key_queue.h"

namespace console {

// Thrown when the page has gone (its socket closed): nothing is left to show the quiz to.
struct PageClosed : std::runtime_error {
    PageClosed() : std::runtime_error("the page has closed") {}
};

// The quiz shown in a web page: frames, cursor and tones go out as messages of the classroom protocol on a
// socket that keeps message boundaries (SOCK_SEQPACKET), and each message that comes back is one key.
class PageDevice : public Device {
  public:
    // Takes the socket (closing it when destroyed) and greets the page.
    explicit PageDevice(int socket);
    ~PageDevice() override;
    PageDevice(const PageDevice&) = delete;
    PageDevice& operator=(const PageDevice&) = delete;

    void show(const CellScreen& screen) override;
    std::uint8_t read_key_byte() override;
    // Waits that long on a real clock; keys that come meanwhile are queued, so they come right after it.
    void sleep(std::chrono::milliseconds duration) override;
    void tone(int hertz) override;
    ClickedCell last_click() const override { return keys_.last_click(); }
    // Texts announced before the quiz next waits for a key go to the page as one, in order.
    void announce(std::string_view text) override;
    // Tells the page the quiz has ended with that exit status.
    void end(int status);

  private:
    using Time = KeyDecoder::Time;

    // Sends the message built, after the frame still held back.
    void send();
    void send_frame();
    // Waits for a key message until `until` (for ever when empty) and queues its keys.
    void pump(std::optional<Time> until);
    void receive();
    void show_again();

    int socket_;
    KeyDecoder decoder_;
    KeyQueue keys_;
    std::optional<CellScreen> shown_;  // the screen the page shows
    int hertz_ = 0;                    // the tone the quiz has on
    int page_tone_ = 0;                // the tone the page plays until told otherwise
    std::string announcement_;         // what the page is to say when the quiz next waits for a key
    // The last frame's cells, held back until the quiz waits (for a key, a sleep) or sends anything
    // else, so that the announcement made meanwhile goes with it in one message.
    std::string frame_;
    std::string message_;
};

}  // namespace console
