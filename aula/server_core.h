#pragma once

#include <sys/types.h>

#include <atomic>
#include <cassert>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aula/admission.h"
#include "aula/beast.h"
#include "aula/class_record.h"
#include "aula/classroom.h"
#include "aula/connections.h"
#include "aula/host_names.h"
#include "aula/http_response.h"
#include "aula/lanes.h"
#include "aula/log.h"
#include "aula/metered_socket.h"
#include "aula/pupil_process.h"
#include "aula/teacher_page.h"
#include "aula/token_bucket.h"
#include "console/page_protocol.h"

// The classes of the classroom server that refer to one another, for its own files only. Which thread each
// runs on, and what it may call, is in aula/THREADS.md.
namespace aula {

using namespace aula::names;
using error_code = beast::error_code;
using packet_socket = net::generic::seq_packet_protocol::socket;
using Clock = std::chrono::steady_clock;

class QuizSeat;
class PupilSession;

// An entry point that must run on that thread says so: a wrong hop fails where assertions are on (the
// sanitizers' build) instead of racing.
inline void expect_thread([[maybe_unused]] net::io_context& io) {
    assert(io.get_executor().running_in_this_thread());
}

// The close code of a page whose quiz another page (with the same token) has taken.
inline const websocket::close_reason taken_elsewhere{console::page::taken_elsewhere_code};
// The server's answer to the upgrade goes out at once and a close is answered at once, or not at all.
inline constexpr std::chrono::seconds handshake_limit{5};
// A page says who its pupil is within this long of its upgrade (a phone on a slow Wi-Fi included), or goes;
// meanwhile it is the last connection closed to make room.
inline constexpr std::chrono::seconds introduction_time{10};

// What every connection shares: the options, the counts on the status line, the pupils' processes, the
// admission. It runs on the classroom's thread (aula/THREADS.md): the pupils' sessions and their seats post
// to it what they ask of it.
class Classroom {
  public:
    Classroom(net::io_context& io, Lanes& lanes, const Options& options, Log& log, std::string program,
              int bank, ClassRecord& record, std::string teacher_key);
    // The store's thread may still answer: it must not reach a classroom that is gone.
    ~Classroom();
    Classroom(const Classroom&) = delete;
    Classroom& operator=(const Classroom&) = delete;

    bool open();
    void run();

    net::io_context& io() { return io_; }
    Lanes& lanes() { return lanes_; }
    const Limits& limits() const { return options_.limits; }
    Log& log() { return log_; }
    bool stopping() const { return stopping_.load(); }
    bool full() {
        expect_thread(io_);
        return admission_.full(static_cast<int>(processes_.size()));
    }
    const HostNames& host_names() const { return host_names_; }
    std::string client_address(const tcp::endpoint& peer, const http::request_header<>& request) const {
        return admission_.client(peer.address(), request["X-Forwarded-For"]);
    }
    bool behind_proxy(const tcp::endpoint& peer) const { return admission_.trusted(peer.address()); }
    bool admit(const std::string& client) {
        expect_thread(io_);
        return admission_.admit(client, Clock::now());
    }
    // A place kept for a pupil admitted whose name is being checked, until seat_pupil has the pupil or
    // free_place gives the place up.
    void hold_place(const std::string& client) {
        expect_thread(io_);
        admission_.hold(client);
    }
    void free_place(const std::string& client) {
        expect_thread(io_);
        admission_.release(client);
    }

    ClassRecord& record() { return record_; }
    TeacherPage& teacher() { return teacher_; }
    // A new pupil of that name, with a quiz process of its own, its seat on that lane; null when it cannot
    // have one.
    std::shared_ptr<QuizSeat> seat_pupil(const std::string& name, const std::string& client, Lane& lane);
    // The seat a page that comes back with that token had, if it is still there.
    std::shared_ptr<QuizSeat> seat_of_token(std::string_view token);
    // The seat has ended: its name is free again, or refused for the rest of the class.
    void unseat(const std::shared_ptr<QuizSeat>& seat, bool expelled);
    void expel(const std::string& name);
    void turned_away_full();
    // Tells the process to end and kills it if it has not within the grace time.
    void end_pupil(pid_t pid);
    void pupil_connected();
    void pupil_disconnected();

  private:
    void accept();
    void accepted(tcp::socket socket);
    void wait_for_children();
    void reap();
    void shut_down();
    void maybe_done();
    void print_addresses();
    void print_qr_code(const std::string& address);
    void print_status() const;

    net::io_context& io_;
    Lanes& lanes_;
    Options options_;
    Log& log_;
    std::string program_;
    int bank_;  // the teacher's bank, sealed, or -1 for the program's own questions
    ClassRecord& record_;
    std::string teacher_key_;
    TeacherPage teacher_;
    tcp::acceptor acceptor_;
    net::steady_timer accept_pause_;
    net::signal_set signals_;
    net::signal_set children_;
    net::steady_timer last_resort_;
    std::map<pid_t, std::unique_ptr<net::steady_timer>> processes_;        // started and not yet reaped
    std::map<std::string, std::shared_ptr<QuizSeat>, std::less<>> seats_;  // by token
    HostNames host_names_;
    Admission admission_;
    std::shared_ptr<ConnectionTable>
        connections_;  // shared with the tickets, which may outlive the classroom
    int connected_ = 0;
    int started_ = 0;
    int ended_ = 0;
    std::atomic<bool> stopping_ = false;  // read by the lanes too
};

// A pupil's quiz process and what the class knows of it: its name, the token its page comes back with, and
// the page it is shown in now, if any. It lives as long as the process, which outlasts a dropped page for
// away_limit: a page that comes back with the token finds the same quiz on the same screen. Its pending
// operations keep it alive. It runs on the lane of the page it was made for (aula/THREADS.md).
class QuizSeat : public std::enable_shared_from_this<QuizSeat> {
  public:
    QuizSeat(Classroom& classroom, Lane& lane, PupilProcess process, std::string name, std::string client);

    // Never change: read from any thread.
    const std::string& name() const { return name_; }
    const std::string& client() const { return client_; }
    const std::string& token() const { return token_; }
    net::any_io_executor executor() { return quiz_.get_executor(); }

    void start();
    // A page is shown this quiz from now on; one already showing it is closed.
    void attach(const std::shared_ptr<PupilSession>& page);
    // The page has gone: the quiz waits for it for away_limit. (Pointers are only compared: the caller
    // keeps the page alive until the call.)
    void detached(const PupilSession* page);
    // The page has written what it was given.
    void written(const PupilSession* page);
    void key(const PupilSession* page, std::string_view message);
    // Ends the quiz (the server going down, the teacher expelling the pupil): the page is told with that
    // code.
    void stop(const websocket::close_reason& reason, bool expelled = false);

  private:
    void read_quiz();
    // Reads the quiz again if it waited for a page.
    void resume();
    void quiz_message(error_code error, std::size_t size);
    void wait_idle();
    void finish(const websocket::close_reason& reason, bool expelled = false);
    // On the classroom's thread.
    template <typename F>
    void to_classroom(F f) {
        net::post(classroom_.io(), [self = shared_from_this(), f = std::move(f)] { f(self->classroom_); });
    }

    Classroom& classroom_;
    Lane& lane_;
    packet_socket quiz_;
    net::steady_timer idle_;
    net::steady_timer away_;
    pid_t pid_;
    std::string name_;
    std::string client_;  // the computer it was started for
    std::string token_;
    std::weak_ptr<PupilSession> page_;
    std::string outgoing_;
    packet_socket::message_flags quiz_flags_ = 0;
    TokenBucket keys_;
    Clock::time_point last_key_;
    bool awaiting_hello_ = false;  // a page that came back is sent nothing until the quiz greets it again
    bool with_page_ = false;     // a message is with the page, and the quiz is read again once it is written
    bool reading_quiz_ = false;  // a page has come: before it, what the quiz says waits in its socket
    bool finished_ = false;
};

// One page's WebSocket: it says who the pupil is, then is shown a seat's quiz and sends it keys. Its pending
// operations keep it alive. Its connection counts as a live session while it shows a seat. It runs on the
// lane chosen when the connection became a WebSocket (aula/THREADS.md).
class PupilSession : public std::enable_shared_from_this<PupilSession> {
  public:
    PupilSession(Classroom& classroom, Lane& lane, tcp::socket socket, Ticket ticket, std::string client);
    ~PupilSession() { lane_.page_went(); }
    PupilSession(const PupilSession&) = delete;
    PupilSession& operator=(const PupilSession&) = delete;

    net::any_io_executor executor() { return page_.get_executor(); }

    // The handshake, with the bytes the page sent behind its request if any: they are its first frames,
    // and the handshake reads the request again from them and keeps the rest.
    void start(http::request<http::empty_body> request, std::string early);
    // From any thread: the table keeps it.
    void closed_by(std::function<void()> close) { ticket_.closed_by(std::move(close)); }
    // Made room for, or the server going down. A page still in its handshake is dropped: no close frame may
    // go out beside the handshake's answer.
    void evict();
    // A message for the page: the seat's (it hears when it has been written) or the server's own. Taken by
    // value: a frame is copied once, off the quiz's buffer, on its way here.
    void send(std::string message, bool from_seat);
    // Closes the page once what it was sent has been written.
    void close(const websocket::close_reason& reason);
    // Ends the session as the server goes down.
    void stop() { close(websocket::close_code::going_away); }

  private:
    struct Out {
        std::string bytes;
        bool from_seat;
    };

    void accepted(error_code error);
    void introduced(error_code error);
    // What a page says first: who the pupil is, and where it was before.
    struct Introduction {
        std::string token;
        std::string name;
        std::string class_name;
    };
    void enter(const Introduction& introduction);
    void turn_away(std::string reply);
    void take_seat(const Roll::Admission& admission);
    void admitted(const std::shared_ptr<QuizSeat>& seat);
    void leave_seat();
    void write_next();
    void wrote(error_code error);
    void read_page();
    void key(error_code error);
    void end_quiz(websocket::close_code code);
    void drop();
    void close_page();
    void check_alive();
    void past_bounds();

    Classroom& classroom_;
    Lane& lane_;
    websocket::stream<MeteredSocket> page_;  // its own timer covers the handshake and the close
    net::steady_timer alive_;
    net::steady_timer introduction_;
    Ticket ticket_;
    std::string client_;
    std::string early_;
    beast::flat_buffer incoming_;
    std::weak_ptr<QuizSeat> seat_;
    std::deque<Out> queue_;
    websocket::close_reason close_reason_;
    bool open_ = false;  // the handshake is over
    bool closing_ = false;
    bool dropped_ = false;
    bool heard_ = false;    // a message or a pong since the last look
    bool pinged_ = false;   // not heard at the last look: pinged then
    bool pinging_ = false;  // the ping is still being written
};

// One HTTP connection: the page's files, the teacher's page, or the hand-over of /sesion to a pupil's
// session. Its requests, keep-alive ones included, must all be over within the waiting limit counted from
// the connection's accept: it is then closed, unless it has become a session. It runs on the classroom's
// thread.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(Classroom& classroom, tcp::socket socket);

    void start(Ticket ticket);
    void stop();

  private:
    void read();
    void parse();
    void request();
    void upgrade(http::request<http::empty_body>& request);
    void refuse(http::status status);
    void respond(const http::request<http::empty_body>& request, http::status status, std::string_view body,
                 std::string_view type = plain_text);
    void ask_teacher_page(const http::request<http::empty_body>& request);
    void send(std::shared_ptr<http::response<http::string_body>> response);
    void linger();
    void drain();

    Classroom& classroom_;
    beast::tcp_stream stream_;
    Ticket ticket_;
    beast::flat_buffer buffer_;
    std::size_t parsed_ = 0;  // of the buffer's bytes, those the parser has taken
    std::optional<http::request_parser<http::empty_body>> parser_;
};

}  // namespace aula
