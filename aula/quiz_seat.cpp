#include <sys/socket.h>

#include <string>
#include <utility>

#include "aula/event_message.h"
#include "aula/server_core.h"
#include "aula/teacher_key.h"
#include "console/page_protocol.h"

namespace aula {

QuizSeat::QuizSeat(Classroom& classroom, Lane& lane, PupilProcess process, std::string name,
                   std::string client)
    : classroom_(classroom),
      lane_(lane),
      quiz_(lane.io(), net::generic::seq_packet_protocol(AF_UNIX, 0), process.socket),
      idle_(lane.io()),
      away_(lane.io()),
      pid_(process.pid),
      name_(std::move(name)),
      client_(std::move(client)),
      token_(fresh_teacher_key()),
      keys_(classroom.limits().key_burst, Clock::now()),
      last_key_(Clock::now()) {
    outgoing_.resize(console::page::message_limit + 1);
}

// The quiz is read from its first page on: its greeting and first frame, said before the page is there,
// wait in its socket (which bounds them, holding the quiz back), so that the page gets them.
void QuizSeat::start() {
    expect_thread(lane_.io());
    wait_idle();
}

void QuizSeat::written(const PupilSession* page) {
    expect_thread(lane_.io());
    if (page_.lock().get() == page) resume();
}

void QuizSeat::resume() {
    if (!std::exchange(with_page_, false)) return;
    read_quiz();
}

void QuizSeat::attach(const std::shared_ptr<PupilSession>& page) {
    expect_thread(lane_.io());
    if (finished_)
        return on_its_lane(page, [](PupilSession& p) { p.close(websocket::close_code::internal_error); });
    away_.cancel();
    const std::shared_ptr<PupilSession> before = page_.lock();
    page_ = page;
    if (!std::exchange(reading_quiz_, true)) read_quiz();
    if (before) {
        on_its_lane(before, [](PupilSession& p) { p.close(taken_elsewhere); });
        resume();
    } else {
        to_classroom([](Classroom& classroom) { classroom.pupil_connected(); });
        classroom_.record().connected(name_, true);
    }
    if (awaiting_hello_ || before) {
        // The quiz sends it everything again: until its greeting, what was on the way is for no one.
        const char again = console::page::page_again;
        [[maybe_unused]] const auto sent =
            ::send(quiz_.native_handle(), &again, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        awaiting_hello_ = true;
    }
}

void QuizSeat::detached(const PupilSession* page) {
    expect_thread(lane_.io());
    if (finished_ || page_.lock().get() != page) return;
    page_.reset();
    awaiting_hello_ = true;
    resume();
    to_classroom([](Classroom& classroom) { classroom.pupil_disconnected(); });
    classroom_.record().connected(name_, false);
    away_.expires_after(classroom_.limits().away_limit);
    away_.async_wait([self = shared_from_this()](error_code error) {
        // A page that came back as the wait ran out (its end already queued) keeps the quiz.
        if (!error && !self->page_.lock()) self->finish(websocket::close_code::normal);
    });
}

void QuizSeat::key(const PupilSession* page, std::string_view message) {
    expect_thread(lane_.io());
    if (finished_ || page_.lock().get() != page) return;
    last_key_ = Clock::now();
    const Limits& limits = classroom_.limits();
    // A quiz that has stopped reading keys loses the ones that do not fit: MSG_DONTWAIT.
    if (keys_.take(limits.key_burst, limits.keys_per_second, last_key_)) [[maybe_unused]]
        const auto sent =
            ::send(quiz_.native_handle(), message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void QuizSeat::stop(const websocket::close_reason& reason, bool expelled) {
    expect_thread(lane_.io());
    // A seat already ending has posted its leaving: the name is barred after it.
    if (finished_ && expelled)
        return to_classroom([name = name_](Classroom& classroom) { classroom.record().expel(name); });
    finish(reason, expelled);
}

void QuizSeat::read_quiz() {
    if (finished_) return;
    quiz_.async_receive(
        net::buffer(outgoing_), quiz_flags_,
        [self = shared_from_this()](error_code error, std::size_t size) { self->quiz_message(error, size); });
}

void QuizSeat::quiz_message(error_code error, std::size_t size) {
    if (finished_) return;
    // The quiz process has ended (or sent more than any message can be) without saying so.
    if (error || size == 0 || (quiz_flags_ & MSG_TRUNC) != 0 || size > console::page::message_limit) {
        classroom_.log().error("trivelmandusa: el ejercicio de «" + name_ + "» (proceso " +
                               std::to_string(pid_) +
                               ") se ha interrumpido de forma inesperada; se cierra su sesión");
        return finish(websocket::close_code::internal_error);
    }
    const std::string_view message(outgoing_.data(), size);
    if (is_event_message(message)) {
        if (const std::string problem = classroom_.record().event(name_, message); !problem.empty())
            classroom_.log().error("trivelmandusa: suceso rechazado de «" + name_ + "»: " + problem);
        return read_quiz();
    }
    const auto kind = static_cast<console::page::Kind>(message[0]);
    if (kind == console::page::Kind::hello) awaiting_hello_ = false;
    const std::shared_ptr<PupilSession> page = page_.lock();
    if (!page || awaiting_hello_) return read_quiz();
    with_page_ = true;
    on_its_lane(page, [message = std::string(message)](PupilSession& p) mutable {
        p.send(std::move(message), true);
    });
    if (kind == console::page::Kind::ended) finish(websocket::close_code::normal);
}

// One timer for the whole seat, not one per key: when it fires early (keys came since it was set), it is
// set again for what is left.
void QuizSeat::wait_idle() {
    idle_.expires_at(last_key_ + classroom_.limits().idle_limit);
    idle_.async_wait([self = shared_from_this()](error_code error) {
        if (error || self->finished_) return;
        if (Clock::now() < self->last_key_ + self->classroom_.limits().idle_limit) return self->wait_idle();
        // The page words its notice from the limit the close carries, in seconds.
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(self->classroom_.limits().idle_limit).count();
        self->finish({websocket::close_code::normal, std::to_string(seconds)});
    });
}

// Ends the seat once: the quiz process is told to end, the page (if any) is closed with that code and reason.
void QuizSeat::finish(const websocket::close_reason& reason, bool expelled) {
    if (finished_) return;
    finished_ = true;
    idle_.cancel();
    away_.cancel();
    error_code ignored;
    quiz_.close(ignored);
    const pid_t pid = pid_;
    to_classroom([pid](Classroom& classroom) { classroom.end_pupil(pid); });
    if (const std::shared_ptr<PupilSession> page = page_.lock()) {
        page_.reset();
        to_classroom([](Classroom& classroom) { classroom.pupil_disconnected(); });
        on_its_lane(page, [reason, expelled](PupilSession& p) {
            if (expelled) {
                std::string message;
                console::page::append_expelled(message);
                p.send(std::move(message), false);
            }
            p.close(reason);
        });
    }
    to_classroom(
        [self = shared_from_this(), expelled](Classroom& classroom) { classroom.unseat(self, expelled); });
}

}  // namespace aula
