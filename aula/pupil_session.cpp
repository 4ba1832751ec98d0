#include "aula/pupil_session.h"

#include <sys/socket.h>

#include "console/page_protocol.h"

namespace aula {

namespace {

// The server's answer to the upgrade goes out at once and a close is answered at once, or not at all.
constexpr std::chrono::seconds handshake_limit{5};

}  // namespace

PupilSession::PupilSession(Classroom& classroom, tcp::socket page, Ticket ticket, std::string client,
                           PupilProcess process)
    : classroom_(classroom),
      page_(std::move(page)),
      quiz_(page_.get_executor()),
      idle_(page_.get_executor()),
      ticket_(std::move(ticket)),
      client_(std::move(client)),
      pid_(process.pid),
      keys_(classroom.limits().key_burst, std::chrono::steady_clock::now()) {
    if (process.pid > 0) quiz_.assign(net::generic::seq_packet_protocol(AF_UNIX, 0), process.socket);
}

void PupilSession::start(http::request<http::empty_body> request, std::string early) {
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = handshake_limit;
    timeouts.idle_timeout = classroom_.limits().silent_page_limit;
    timeouts.keep_alive_pings = true;
    page_.set_option(timeouts);
    page_.read_message_max(console::page::key_message_limit);
    page_.binary(true);
    const auto then = [self = shared_from_this()](error_code error) { self->accepted(error); };
    // Bytes the page sent right behind its request are its first frames: the handshake reads the request
    // again from them and keeps the rest.
    if (early.empty()) return page_.async_accept(request, then);
    outgoing_ = std::move(early);
    page_.async_accept(net::buffer(outgoing_), then);
}

void PupilSession::accepted(error_code error) {
    if (error) return finish(websocket::close_code::none);
    if (pid_ < 0) {
        outgoing_.clear();
        console::page::append_full(outgoing_);
        last_message_ = true;
        return write(outgoing_.size());
    }
    outgoing_.resize(console::page::message_limit + 1);
    last_key_ = std::chrono::steady_clock::now();
    wait_idle();
    read_quiz();
    read_page();
}

void PupilSession::read_quiz() {
    quiz_.async_receive(
        net::buffer(outgoing_), quiz_flags_,
        [self = shared_from_this()](error_code error, std::size_t size) { self->quiz_message(error, size); });
}

void PupilSession::quiz_message(error_code error, std::size_t size) {
    if (finished_) return;
    // The quiz process has ended (or sent more than any message can be) without saying so.
    if (error || size == 0 || (quiz_flags_ & MSG_TRUNC) != 0 || size > console::page::message_limit) {
        classroom_.log().error("trivelmandusa: el ejercicio de un alumno (proceso " + std::to_string(pid_) +
                               ") ha terminado sin acabar; se cierra su sesión");
        return finish(websocket::close_code::internal_error);
    }
    last_message_ =
        static_cast<std::uint8_t>(outgoing_[0]) == static_cast<std::uint8_t>(console::page::Kind::ended);
    write(size);
}

void PupilSession::write(std::size_t size) {
    writing_ = true;
    page_.async_write(net::buffer(outgoing_.data(), size),
                      [self = shared_from_this()](error_code error, std::size_t) { self->written(error); });
}

void PupilSession::written(error_code error) {
    writing_ = false;
    if (error) return finish(websocket::close_code::none);
    if (pending_close_) return close_page();
    if (last_message_) return finish(websocket::close_code::normal);
    if (!finished_) read_quiz();
}

void PupilSession::read_page() {
    incoming_.clear();
    page_.async_read(incoming_,
                     [self = shared_from_this()](error_code error, std::size_t) { self->key(error); });
}

void PupilSession::key(error_code error) {
    if (finished_) return;
    if (error) return finish(websocket::close_code::none);  // closed, or a frame the library refused
    const auto data = incoming_.cdata();
    const std::string_view message(static_cast<const char*>(data.data()), data.size());
    if (!page_.got_text() || !console::page::valid_key_message(message))
        return finish(websocket::close_code::policy_error);
    last_key_ = std::chrono::steady_clock::now();
    if (keys_.take(classroom_.limits().key_burst, classroom_.limits().keys_per_second, last_key_)) {
        // A quiz that has stopped reading keys loses the ones that do not fit: MSG_DONTWAIT.
        [[maybe_unused]] const auto sent =
            ::send(quiz_.native_handle(), message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    read_page();
}

// One timer for the whole session, not one per key: when it fires early (keys came since it was set), it is
// set again for what is left.
void PupilSession::wait_idle() {
    idle_.expires_at(last_key_ + classroom_.limits().idle_limit);
    idle_.async_wait([self = shared_from_this()](error_code error) {
        if (error || self->finished_) return;
        if (std::chrono::steady_clock::now() < self->last_key_ + self->classroom_.limits().idle_limit)
            return self->wait_idle();
        // The page words its notice from the limit the close carries, in seconds.
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(self->classroom_.limits().idle_limit).count();
        self->finish({websocket::close_code::normal, std::to_string(seconds)});
    });
}

// Ends the session once: the quiz process is told to end, the page is closed with that code and reason.
void PupilSession::finish(const websocket::close_reason& reason) {
    if (finished_) return;
    finished_ = true;
    idle_.cancel();
    if (quiz_.is_open()) {
        error_code ignored;
        quiz_.close(ignored);
    }
    if (pid_ > 0) {
        net::post(classroom_.io(), [classroom = &classroom_, pid = pid_, client = client_] {
            classroom->session_ended(pid, client);
        });
        ticket_.closing();
    }
    close_reason_ = reason;
    if (reason.code == websocket::close_code::none || !page_.is_open()) {
        error_code ignored;
        page_.next_layer().close(ignored);
        return;
    }
    if (writing_) {
        pending_close_ = true;
    } else {
        close_page();
    }
}

void PupilSession::close_page() {
    pending_close_ = false;
    page_.async_close(close_reason_, [self = shared_from_this()](error_code) {
        error_code ignored;
        self->page_.next_layer().close(ignored);
    });
}

}  // namespace aula
