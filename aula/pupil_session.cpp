#include <string>
#include <utility>

#include "aula/server_core.h"
#include "console/page_protocol.h"

namespace aula {

PupilSession::PupilSession(Classroom& classroom, Lane& lane, tcp::socket socket, Ticket ticket,
                           std::string client)
    : classroom_(classroom),
      lane_(lane),
      page_(MeteredSocket(std::move(socket), classroom.limits().frame_bounds())),
      alive_(page_.get_executor()),
      introduction_(page_.get_executor()),
      ticket_(std::move(ticket)),
      client_(std::move(client)) {
    lane_.page_came();
}

void PupilSession::start(http::request<http::empty_body> request, std::string early) {
    expect_thread(lane_.io());
    // The library's own idle limit sets its timer again at every read, a key each: the session keeps
    // its pings on a timer of its own instead, which only looks at whether the page was heard.
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = handshake_limit;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    page_.set_option(timeouts);
    page_.control_callback([this](websocket::frame_type, std::string_view) { heard_ = true; });
    page_.next_layer().when_over([weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->past_bounds();
    });
    page_.read_message_max(console::page::introduction_limit);
    page_.binary(true);
    const auto then = [self = shared_from_this()](error_code error) { self->accepted(error); };
    if (early.empty()) return page_.async_accept(request, then);
    early_ = std::move(early);
    // The frames behind the request are metered as if read here.
    if (const std::size_t end = early_.find("\r\n\r\n"); end != std::string::npos)
        page_.next_layer().already_read(
            {reinterpret_cast<const std::uint8_t*>(early_.data()) + end + 4, early_.size() - end - 4});
    page_.async_accept(net::buffer(early_), then);
}

void PupilSession::evict() {
    expect_thread(lane_.io());
    if (classroom_.stopping() && open_) return stop();
    drop();
}

void PupilSession::send(std::string message, bool from_seat) {
    expect_thread(lane_.io());
    if (closing_) return;
    queue_.push_back({std::move(message), from_seat});
    if (queue_.size() == 1) write_next();
}

void PupilSession::close(const websocket::close_reason& reason) {
    expect_thread(lane_.io());
    if (closing_) return;
    closing_ = true;
    alive_.cancel();
    introduction_.cancel();
    ticket_.live(false);
    ticket_.introducing(false);
    close_reason_ = reason;
    leave_seat();
    if (reason.code == websocket::close_code::none) return drop();
    if (queue_.empty()) close_page();
}

void PupilSession::accepted(error_code error) {
    if (error || dropped_) return;
    open_ = true;
    if (classroom_.stopping()) return close(websocket::close_code::going_away);
    check_alive();
    introduction_.expires_after(introduction_time);
    introduction_.async_wait([self = shared_from_this()](error_code error) {
        if (!error && !self->closing_) self->close(websocket::close_code::policy_error);
    });
    page_.async_read(incoming_,
                     [self = shared_from_this()](error_code e, std::size_t) { self->introduced(e); });
}

// The first message: "TOKEN\nNAME", the token the page was given before (or nothing) and the name typed,
// and with a token "\nCLASS", the class it was given in.
void PupilSession::introduced(error_code error) {
    heard_ = true;
    introduction_.cancel();
    if (error) return drop();
    const auto data = incoming_.cdata();
    const std::string_view message(static_cast<const char*>(data.data()), data.size());
    const std::size_t line = message.find('\n');
    if (!page_.got_text() || line == std::string_view::npos)
        return close(websocket::close_code::policy_error);
    const std::string_view rest = message.substr(line + 1);
    const std::size_t class_line = rest.find('\n');
    Introduction introduction{
        std::string(message.substr(0, line)), std::string(rest.substr(0, class_line)),
        class_line == std::string_view::npos ? std::string() : std::string(rest.substr(class_line + 1))};
    net::post(classroom_.io(), [self = shared_from_this(), introduction = std::move(introduction)] {
        self->enter(introduction);
    });
}

// On the classroom's thread, which keeps the seats, the room and the roll: the page's own state is
// not touched here, only its lane is posted to with the answer.
void PupilSession::enter(const Introduction& introduction) {
    expect_thread(classroom_.io());
    if (classroom_.stopping())
        return on_its_lane(shared_from_this(),
                           [](PupilSession& page) { page.close(websocket::close_code::going_away); });
    if (const std::shared_ptr<QuizSeat> seat = classroom_.seat_of_token(introduction.token))
        return on_its_lane(shared_from_this(), [seat](PupilSession& page) { page.admitted(seat); });
    // A token this server does not know is from before it restarted: the pupil comes back by name to the
    // same class, and is asked it again for another.
    if (!introduction.token.empty() && !introduction.class_name.empty() &&
        introduction.class_name != classroom_.record().class_name()) {
        std::string reply;
        console::page::append_refused("El aula es ahora la de otra clase: escriba su nombre para entrar",
                                      reply);
        return turn_away(std::move(reply));
    }
    if (classroom_.full() || !classroom_.admit(client_)) {
        if (classroom_.full()) classroom_.turned_away_full();
        std::string reply;
        console::page::append_full(reply);
        return turn_away(std::move(reply));
    }
    // Its place in the room and among its computer's sessions is kept while the name is checked, so
    // that many arriving at once never fill the room past its size.
    classroom_.hold_place(client_);
    // The answer may come from the store's thread: back on the classroom's for the seat.
    classroom_.record().admit(introduction.name, [self = shared_from_this()](Roll::Admission admission) {
        net::post(self->classroom_.io(),
                  [self, admission = std::move(admission)] { self->take_seat(admission); });
    });
}

// From the classroom's thread: the page is told why it cannot come in, then closed.
void PupilSession::turn_away(std::string reply) {
    on_its_lane(shared_from_this(), [reply = std::move(reply)](PupilSession& page) mutable {
        page.send(std::move(reply), false);
        page.close(websocket::close_code::normal);
    });
}

// On the classroom's thread: the admitted pupil gets a seat and its process.
void PupilSession::take_seat(const Roll::Admission& admission) {
    expect_thread(classroom_.io());
    if (!admission.refusal.empty()) {
        classroom_.free_place(client_);
        std::string reply;
        console::page::append_refused(admission.refusal, reply);
        return turn_away(std::move(reply));
    }
    const std::shared_ptr<QuizSeat> seat = classroom_.seat_pupil(admission.name, client_, lane_);
    const websocket::close_code failed =
        classroom_.stopping() ? websocket::close_code::going_away : websocket::close_code::internal_error;
    on_its_lane(shared_from_this(), [seat, failed](PupilSession& page) {
        if (!seat) return page.close(failed);
        page.admitted(seat);
    });
}

void PupilSession::admitted(const std::shared_ptr<QuizSeat>& seat) {
    std::string reply;
    console::page::append_admitted(seat->token(), seat->name(), classroom_.record().class_name(), reply);
    send(std::move(reply), false);
    // A page gone meanwhile is shown the seat and leaves it at once: the quiz waits for it to come back.
    const bool gone = closing_;
    on_its_lane(seat, [self = shared_from_this(), gone](QuizSeat& s) {
        s.attach(self);
        if (gone) s.detached(self.get());
    });
    // On the same lane the seat has already answered, and may have closed the page.
    if (closing_) return;
    seat_ = seat;
    ticket_.live(true);
    page_.read_message_max(console::page::key_message_limit);
    read_page();
}

void PupilSession::leave_seat() {
    if (const auto seat = seat_.lock())
        on_its_lane(seat, [self = shared_from_this()](QuizSeat& s) { s.detached(self.get()); });
    seat_.reset();
}

void PupilSession::write_next() {
    page_.async_write(net::buffer(queue_.front().bytes),
                      [self = shared_from_this()](error_code error, std::size_t) { self->wrote(error); });
}

void PupilSession::wrote(error_code error) {
    const bool from_seat = queue_.front().from_seat;
    queue_.pop_front();
    if (dropped_) return;
    if (error) return drop();
    if (from_seat)
        if (const auto seat = seat_.lock())
            on_its_lane(seat, [self = shared_from_this()](QuizSeat& s) { s.written(self.get()); });
    if (!queue_.empty()) return write_next();
    if (closing_) close_page();
}

void PupilSession::read_page() {
    incoming_.clear();
    page_.async_read(incoming_,
                     [self = shared_from_this()](error_code error, std::size_t) { self->key(error); });
}

void PupilSession::key(error_code error) {
    heard_ = true;
    if (closing_) return;
    // A page that breaks the rules ends its quiz; one that is only gone may come back to it.
    if (error == websocket::condition::protocol_violation || error == websocket::error::message_too_big)
        return end_quiz(websocket::close_code::none);
    if (error) return drop();
    const auto data = incoming_.cdata();
    const std::string_view message(static_cast<const char*>(data.data()), data.size());
    if (!page_.got_text() || !console::page::valid_key_message(message))
        return end_quiz(websocket::close_code::policy_error);
    if (const auto seat = seat_.lock())
        on_its_lane(seat, [self = shared_from_this(), message = std::string(message)](QuizSeat& s) {
            s.key(self.get(), message);
        });
    read_page();
}

void PupilSession::end_quiz(websocket::close_code code) {
    if (const auto seat = seat_.lock()) on_its_lane(seat, [code](QuizSeat& s) { s.stop(code); });
    close(code);
}

// The connection is gone, or is to go at once: the seat waits for a page to come back.
void PupilSession::drop() {
    closing_ = true;
    alive_.cancel();
    introduction_.cancel();
    ticket_.live(false);
    ticket_.introducing(false);
    dropped_ = true;  // a write under way still holds the front of the queue
    leave_seat();
    error_code ignored;
    beast::get_lowest_layer(page_).close(ignored);
}

// Too many fragments in a message, a message too slow, or too many frames a second: a page that breaks the
// rules ends its quiz.
void PupilSession::past_bounds() {
    if (!closing_) end_quiz(websocket::close_code::policy_error);
}

void PupilSession::close_page() {
    page_.async_close(close_reason_, [self = shared_from_this()](error_code) {});
}

// Every half of the silent limit: a page heard from since is alive; one not heard is pinged, and one
// that has not answered that ping by the next look is gone.
void PupilSession::check_alive() {
    alive_.expires_after(classroom_.limits().silent_page_limit / 2);
    alive_.async_wait([self = shared_from_this()](error_code error) {
        if (error || self->closing_) return;
        self->page_.next_layer().look_at_time();
        if (std::exchange(self->heard_, false)) {
            self->pinged_ = false;
        } else if (self->pinged_) {
            return self->drop();
        } else if (!self->pinging_) {
            self->pinged_ = self->pinging_ = true;
            self->page_.async_ping({}, [self](error_code) { self->pinging_ = false; });
        }
        self->check_alive();
    });
}

}  // namespace aula
