#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "aula/room.h"

namespace aula {

// One pupil: the page's WebSocket on one side, the pupil's quiz process on the other, messages relayed one
// for one; or, with no process, a page told that the room is full. Its pending operations keep it alive.
// It is only ever touched from the thread of the io_context it was made on (the first call, start, is
// posted there): what the classroom must know is posted to the classroom's thread.
class PupilSession : public std::enable_shared_from_this<PupilSession> {
  public:
    PupilSession(Classroom& classroom, tcp::socket page, Ticket ticket, std::string client,
                 PupilProcess process);

    // The handshake (with the bytes the page sent behind its request, if any), then the relay.
    void start(http::request<http::empty_body> request, std::string early);
    // Ends the session as the server goes down.
    void stop() { finish(websocket::close_code::going_away); }
    // Drops the connection at once, to make room, even in the middle of its close.
    void abort() {
        error_code ignored;
        page_.next_layer().close(ignored);
        finish(websocket::close_code::none);
    }

  private:
    void accepted(error_code error);
    void read_quiz();
    void quiz_message(error_code error, std::size_t size);
    void write(std::size_t size);
    void written(error_code error);
    void read_page();
    void key(error_code error);
    void wait_idle();
    void finish(const websocket::close_reason& reason);
    void close_page();

    Classroom& classroom_;
    websocket::stream<tcp::socket> page_;
    packet_socket quiz_;
    net::steady_timer idle_;
    Ticket ticket_;
    std::string client_;
    pid_t pid_;  // the pupil's process, or -1 for a page told the room is full
    std::string outgoing_;
    packet_socket::message_flags quiz_flags_ = 0;
    beast::flat_buffer incoming_;
    TokenBucket keys_;
    std::chrono::steady_clock::time_point last_key_;
    websocket::close_reason close_reason_;
    bool writing_ = false;
    bool last_message_ = false;
    bool pending_close_ = false;
    bool finished_ = false;
};

}  // namespace aula
