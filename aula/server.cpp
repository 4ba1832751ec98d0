#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "aula/beast.h"
#include "aula/class_record.h"
#include "aula/classroom.h"
#include "aula/connections.h"
#include "aula/event_message.h"
#include "aula/host_names.h"
#include "aula/log.h"
#include "aula/pupil_process.h"
#include "aula/teacher_key.h"
#include "aula/teacher_page.h"
#include "aula/token_bucket.h"
#include "console/page_protocol.h"
#include "sistema/error_text.h"
#include "web/page_files.h"

namespace aula {

namespace {

using namespace aula::names;
using error_code = beast::error_code;
using packet_socket = net::generic::seq_packet_protocol::socket;

// The close code of a page whose quiz another page (with the same token) has taken.
const websocket::close_reason taken_elsewhere{std::uint16_t{4001}};

using Clock = std::chrono::steady_clock;

// Beast's WebSocket reads a handshake it is handed from a buffer of this size: a request with bytes behind
// it must fit there whole.
constexpr std::size_t early_bytes_limit = 1536;
// The server's answer to the upgrade goes out at once and a close is answered at once, or not at all.
constexpr std::chrono::seconds handshake_limit{5};
// Kept per client only while it is spending its burst of new sessions.
constexpr std::size_t remembered_clients = 1024;

class Seat;
class PupilSession;
class HttpSession;

// A connection's place in the table of connections, held by whichever session has the connection now.
class Ticket {
  public:
    Ticket() = default;
    Ticket(std::shared_ptr<ConnectionTable> table, ConnectionTable::Id id)
        : table_(std::move(table)), id_(id) {}
    Ticket(Ticket&& other) noexcept : table_(std::move(other.table_)), id_(std::exchange(other.id_, 0)) {}
    Ticket& operator=(Ticket&& other) noexcept {
        std::swap(table_, other.table_);
        std::swap(id_, other.id_);
        return *this;
    }
    ~Ticket() {
        if (id_ != 0) table_->remove(id_);
    }

    // A live session is never closed to make room; once it ends, it is again.
    void live(bool live) const {
        if (id_ != 0) table_->set_live(id_, live);
    }
    void closed_by(std::function<void()> close) const {
        if (id_ != 0) table_->set_close(id_, std::move(close));
    }

  private:
    std::shared_ptr<ConnectionTable> table_;
    ConnectionTable::Id id_ = 0;
};

// An I/O thread of its own for some of the pupils' sessions. Sessions are spread over a few lanes so that
// one class's keys use several cores; each session, and each seat, runs on one lane only.
class Lane {
    // Its services can be shut down (every pending handler destroyed) before any lane is destroyed.
    struct Context : net::io_context {
        using net::execution_context::shutdown;
        using net::io_context::io_context;
    };

  public:
    Lane() : work_(net::make_work_guard(io_)), thread_([this] { io_.run(); }) {}
    ~Lane() { stop(); }
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    net::io_context& io() { return io_; }
    // The pages it holds now, to choose the least busy lane for the next one.
    int pages() const { return pages_.load(std::memory_order_relaxed); }
    void page_came() { pages_.fetch_add(1, std::memory_order_relaxed); }
    void page_went() { pages_.fetch_sub(1, std::memory_order_relaxed); }

    // Stops the thread; what is still pending stays, to be destroyed by shut_down.
    void stop() {
        if (!thread_.joinable()) return;
        work_.reset();
        io_.stop();
        thread_.join();
    }
    // Destroys what is still pending. A handler may hold a session or a seat of another lane, whose
    // sockets and timers need that lane still there: every lane is stopped, then every lane shut down,
    // before any is destroyed.
    void shut_down() { io_.shutdown(); }

  private:
    std::atomic<int> pages_{0};
    Context io_{1};
    net::executor_work_guard<net::io_context::executor_type> work_;
    std::thread thread_;
};

class Lanes {
  public:
    explicit Lanes(int count) {
        for (int i = 0; i < count; ++i) lanes_.push_back(std::make_unique<Lane>());
    }
    // As many as asked, or one for every two cores it may run on, at most four: the other cores run the
    // pupils' quizzes.
    static int count(int asked) {
        if (asked > 0) return asked;
        cpu_set_t cores;
        const int usable = ::sched_getaffinity(0, sizeof cores, &cores) == 0
                               ? CPU_COUNT(&cores)
                               : static_cast<int>(std::thread::hardware_concurrency());
        return std::clamp(usable / 2, 1, 4);
    }

    Lane& least_busy() {
        return **std::min_element(lanes_.begin(), lanes_.end(),
                                  [](const auto& a, const auto& b) { return a->pages() < b->pages(); });
    }
    void stop() {
        for (const auto& lane : lanes_) lane->stop();
        for (const auto& lane : lanes_) lane->shut_down();
    }

  private:
    std::vector<std::unique_ptr<Lane>> lanes_;
};

// The last address of an X-Forwarded-For, the one the trusted proxy itself added; empty if it is not one.
std::string forwarded_client(std::string_view forwarded) {
    const auto comma = forwarded.rfind(',');
    std::string_view last = comma == std::string_view::npos ? forwarded : forwarded.substr(comma + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
    while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
    error_code error;
    const auto address = net::ip::make_address(std::string(last), error);
    return error ? std::string() : address.to_string();
}

// What every connection shares: the options, the counts on the status line, the pupils' processes.
// The classroom's io_context runs on one thread, its own: the acceptor, the HTTP sessions, the admission,
// the seats by token, the processes and the signals are touched from it alone. The pupils' sessions and
// their seats run on the lanes: what they ask of the classroom is posted to its thread, what the classroom
// asks of them is dispatched to theirs. No lock then but the connection table's.
class Classroom {
  public:
    Classroom(net::io_context& io, Lanes& lanes, const Options& options, Log& log, std::string program,
              int bank, ClassRecord& record, std::string teacher_key)
        : io_(io),
          lanes_(lanes),
          options_(options),
          log_(log),
          program_(std::move(program)),
          bank_(bank),
          record_(record),
          teacher_key_(teacher_key),
          teacher_(
              record, std::move(teacher_key),
              {.expel = [this](const std::string& name) { net::post(io_, [this, name] { expel(name); }); },
               .end_class = [this] { net::post(io_, [this] { shut_down(); }); }}),
          acceptor_(io),
          accept_pause_(io),
          signals_(io, SIGINT, SIGTERM, SIGHUP),
          children_(io, SIGCHLD),
          last_resort_(io),
          host_names_(options.address, options.host_names),
          // A whole class may arrive at once: the room's size waits on top of the cap.
          connections_(std::make_shared<ConnectionTable>(
              options.limits.max_sessions + options.limits.waiting_connections,
              options.limits.waiting_per_address)),
          new_sessions_(options.limits.max_sessions, Clock::now()) {
        for (const std::string& proxy : options.proxies) proxies_.push_back(net::ip::make_address(proxy));
        // A pupil here whose name the teacher expelled on another server of the class goes as if expelled
        // here.
        record_.when_expelled_elsewhere(
            [this](const std::string& name) { net::post(io_, [this, name] { expel(name); }); });
    }
    // The store's thread may still answer: it must not reach a classroom that is gone.
    ~Classroom() {
        record_.when_expelled_elsewhere({});
        record_.stop_admitting();
    }
    Classroom(const Classroom&) = delete;
    Classroom& operator=(const Classroom&) = delete;

    bool open();
    void run();

    net::io_context& io() { return io_; }
    Lanes& lanes() { return lanes_; }
    const Limits& limits() const { return options_.limits; }
    Log& log() { return log_; }
    bool stopping() const { return stopping_.load(); }
    bool full() const {
        return static_cast<int>(processes_.size()) + holding_ >= options_.limits.max_sessions;
    }
    const HostNames& host_names() const { return host_names_; }
    // The address a request's pupil is told apart by: a trusted proxy's X-Forwarded-For, or the peer's.
    std::string client_address(const tcp::endpoint& peer, const http::request_header<>& request) const;
    // Whether that client may have a new quiz now: its share of the room and the rates allow it.
    bool admit(const std::string& client);
    // A place kept for a pupil admitted whose name is being checked: taken, in the room and among its
    // computer's sessions, until seat_pupil has the pupil or free_place gives the place up.
    void hold_place(const std::string& client) {
        ++holding_;
        ++sessions_from_[client];
    }
    void free_place(const std::string& client) {
        --holding_;
        left_from(client);
    }

    ClassRecord& record() { return record_; }
    TeacherPage& teacher() { return teacher_; }
    // A new pupil of that name, with a quiz process of its own, its seat on that lane; null when it cannot
    // have one.
    std::shared_ptr<Seat> seat_pupil(const std::string& name, const std::string& client, Lane& lane);
    // The seat a page that comes back with that token had, if it is still there.
    std::shared_ptr<Seat> seat_of_token(std::string_view token);
    // The seat has ended: its name is free again, or refused for the rest of the class.
    void unseat(const std::shared_ptr<Seat>& seat, bool expelled);
    void expel(const std::string& name);
    void turned_away_full() { log_.out(clock_time() + "  No entra un alumno: el aula está llena."); }
    // Tells the process to end and kills it if it has not within the grace time.
    void end_pupil(pid_t pid);
    void pupil_connected();
    void pupil_disconnected();

  private:
    void accept();
    void accepted(tcp::socket socket);
    // One session fewer from that computer.
    void left_from(const std::string& client);
    bool trusted(const net::ip::address& address) const;
    void wait_for_children();
    void reap();
    void shut_down();
    void maybe_done();
    void print_addresses() const;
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
    std::map<pid_t, std::unique_ptr<net::steady_timer>> processes_;    // started and not yet reaped
    std::map<std::string, std::shared_ptr<Seat>, std::less<>> seats_;  // by token
    HostNames host_names_;
    std::vector<net::ip::address> proxies_;
    std::shared_ptr<ConnectionTable>
        connections_;                           // shared with the tickets, which may outlive the classroom
    std::map<std::string, int> sessions_from_;  // live quizzes per client
    TokenBucket new_sessions_;
    std::map<std::string, TokenBucket> new_sessions_from_;
    int holding_ = 0;  // places held by hold_place
    int connected_ = 0;
    int started_ = 0;
    int ended_ = 0;
    std::atomic<bool> stopping_ = false;  // read by the lanes too
};

// A pupil's quiz process and what the class knows of it: its name, the token its page comes back with, and
// the page it is shown in now, if any. It lives as long as the process, which outlasts a dropped page for
// away_limit: a page that comes back with the token finds the same quiz on the same screen. Its pending
// operations keep it alive. It runs on one lane, the lane of the page it was made for: every call but
// those that read what never changes is made on that lane's thread (others dispatch to it), and a page
// that comes back on another lane is reached the same way.
class Seat : public std::enable_shared_from_this<Seat> {
  public:
    Seat(Classroom& classroom, Lane& lane, PupilProcess process, std::string name, std::string client)
        : classroom_(classroom),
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

    // Never change: read from any thread.
    const std::string& name() const { return name_; }
    const std::string& client() const { return client_; }
    const std::string& token() const { return token_; }
    net::any_io_executor executor() { return quiz_.get_executor(); }

    void start() {
        wait_idle();
        read_quiz();
    }

    // A page is shown this quiz from now on; one already showing it is closed.
    void attach(const std::shared_ptr<PupilSession>& page);
    // The page has gone: the quiz waits for it for away_limit. (Pointers are only compared: the caller
    // keeps the page alive until the call.)
    void detached(const PupilSession* page);
    // The page has written what it was given.
    void written(const PupilSession* page) {
        if (page_.lock().get() == page) resume();
    }
    void key(const PupilSession* page, std::string_view message);
    // Ends the quiz (the server going down, the teacher expelling the pupil): the page is told with that
    // code.
    void stop(const websocket::close_reason& reason, bool expelled = false);

  private:
    void read_quiz();
    // Reads the quiz again if it waited for a page.
    void resume() {
        if (!std::exchange(with_page_, false)) return;
        read_quiz();
    }
    void quiz_message(error_code error, std::size_t size);
    void wait_idle();
    void finish(const websocket::close_reason& reason, bool expelled = false);
    // On the classroom's thread.
    template <typename F>
    void to_classroom(F f) {
        net::post(classroom_.io(), [self = shared_from_this(), f = std::move(f)] { f(self->classroom_); });
    }

    Classroom& classroom_;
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
    bool with_page_ = false;  // a message is with the page, and the quiz is read again once it is written
    bool finished_ = false;
};

// Runs f(object) on the object's own thread: at once when the caller is on it, posted otherwise. The
// handler holds the object.
template <typename Object, typename F>
void on_its_lane(const std::shared_ptr<Object>& object, F f) {
    auto executor = object->executor();
    net::dispatch(executor, [object, f = std::move(f)]() mutable { f(*object); });
}

// One page's WebSocket: it says who the pupil is, then is shown a seat's quiz and sends it keys. Its pending
// operations keep it alive. Its connection counts as a live session while it shows a seat. It runs on one
// lane, chosen when the connection became a WebSocket: every call but the constructor's is made on that
// lane's thread (others dispatch to it); what it asks of the classroom, it posts to the classroom's thread.
class PupilSession : public std::enable_shared_from_this<PupilSession> {
  public:
    PupilSession(Classroom& classroom, Lane& lane, tcp::socket socket, Ticket ticket, std::string client)
        : classroom_(classroom),
          lane_(lane),
          page_(std::move(socket)),
          alive_(page_.get_executor()),
          ticket_(std::move(ticket)),
          client_(std::move(client)) {
        lane_.page_came();
    }
    ~PupilSession() { lane_.page_went(); }
    PupilSession(const PupilSession&) = delete;
    PupilSession& operator=(const PupilSession&) = delete;

    net::any_io_executor executor() { return page_.get_executor(); }

    // The handshake, with the bytes the page sent behind its request if any: they are its first frames,
    // and the handshake reads the request again from them and keeps the rest.
    void start(http::request<http::empty_body> request, std::string early) {
        // The library's own idle limit sets its timer again at every read, a key each: the session keeps
        // its pings on a timer of its own instead, which only looks at whether the page was heard.
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = handshake_limit;
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        page_.set_option(timeouts);
        page_.control_callback([this](websocket::frame_type, std::string_view) { heard_ = true; });
        page_.read_message_max(console::page::introduction_limit);
        page_.binary(true);
        const auto then = [self = shared_from_this()](error_code error) { self->accepted(error); };
        if (early.empty()) return page_.async_accept(request, then);
        early_ = std::move(early);
        page_.async_accept(net::buffer(early_), then);
    }
    // From any thread: the table keeps it.
    void closed_by(std::function<void()> close) { ticket_.closed_by(std::move(close)); }
    // Made room for, or the server going down. A page still in its handshake is dropped: no close frame may
    // go out beside the handshake's answer.
    void evict() {
        if (classroom_.stopping() && open_) return stop();
        drop();
    }

    // A message for the page: the seat's (it hears when it has been written) or the server's own. Taken by
    // value: a frame is copied once, off the quiz's buffer, on its way here.
    void send(std::string message, bool from_seat) {
        if (closing_) return;
        queue_.push_back({std::move(message), from_seat});
        if (queue_.size() == 1) write_next();
    }
    // Closes the page once what it was sent has been written.
    void close(const websocket::close_reason& reason) {
        if (closing_) return;
        closing_ = true;
        alive_.cancel();
        ticket_.live(false);
        close_reason_ = reason;
        leave_seat();
        if (reason.code == websocket::close_code::none) return drop();
        if (queue_.empty()) close_page();
    }
    // Ends the session as the server goes down.
    void stop() { close(websocket::close_code::going_away); }

  private:
    struct Out {
        std::string bytes;
        bool from_seat;
    };

    void accepted(error_code error) {
        if (error || dropped_) return;
        open_ = true;
        if (classroom_.stopping()) return close(websocket::close_code::going_away);
        check_alive();
        page_.async_read(incoming_,
                         [self = shared_from_this()](error_code e, std::size_t) { self->introduced(e); });
    }

    // The first message: "TOKEN\nNAME", the token the page was given before (or nothing), the name typed.
    void introduced(error_code error) {
        heard_ = true;
        if (error) return drop();
        const auto data = incoming_.cdata();
        const std::string_view message(static_cast<const char*>(data.data()), data.size());
        const std::size_t line = message.find('\n');
        if (!page_.got_text() || line == std::string_view::npos)
            return close(websocket::close_code::policy_error);
        net::post(classroom_.io(),
                  [self = shared_from_this(), token = std::string(message.substr(0, line)),
                   name = std::string(message.substr(line + 1))] { self->enter(token, name); });
    }

    // On the classroom's thread, which keeps the seats, the room and the roll: the page's own state is
    // not touched here, only its lane is posted to with the answer.
    void enter(const std::string& token, const std::string& name) {
        if (classroom_.stopping())
            return on_its_lane(shared_from_this(),
                               [](PupilSession& page) { page.close(websocket::close_code::going_away); });
        if (const std::shared_ptr<Seat> seat = classroom_.seat_of_token(token))
            return on_its_lane(shared_from_this(), [seat](PupilSession& page) { page.admitted(seat); });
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
        classroom_.record().admit(name, [self = shared_from_this()](Roll::Admission admission) {
            net::post(self->classroom_.io(),
                      [self, admission = std::move(admission)] { self->take_seat(admission); });
        });
    }

    // From the classroom's thread: the page is told why it cannot come in, then closed.
    void turn_away(std::string reply) {
        on_its_lane(shared_from_this(), [reply = std::move(reply)](PupilSession& page) mutable {
            page.send(std::move(reply), false);
            page.close(websocket::close_code::normal);
        });
    }

    // On the classroom's thread: the admitted pupil gets a seat and its process.
    void take_seat(const Roll::Admission& admission) {
        if (!admission.refusal.empty()) {
            classroom_.free_place(client_);
            std::string reply;
            console::page::append_refused(admission.refusal, reply);
            return turn_away(std::move(reply));
        }
        const std::shared_ptr<Seat> seat = classroom_.seat_pupil(admission.name, client_, lane_);
        const websocket::close_code failed =
            classroom_.stopping() ? websocket::close_code::going_away : websocket::close_code::internal_error;
        on_its_lane(shared_from_this(), [seat, failed](PupilSession& page) {
            if (!seat) return page.close(failed);
            page.admitted(seat);
        });
    }

    void admitted(const std::shared_ptr<Seat>& seat) {
        std::string reply;
        console::page::append_admitted(seat->token(), seat->name(), reply);
        send(std::move(reply), false);
        // A page gone meanwhile is shown the seat and leaves it at once: the quiz waits for it to come back.
        const bool gone = closing_;
        on_its_lane(seat, [self = shared_from_this(), gone](Seat& s) {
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

    void leave_seat() {
        if (const auto seat = seat_.lock())
            on_its_lane(seat, [self = shared_from_this()](Seat& s) { s.detached(self.get()); });
        seat_.reset();
    }

    void write_next() {
        page_.async_write(net::buffer(queue_.front().bytes),
                          [self = shared_from_this()](error_code error, std::size_t) { self->wrote(error); });
    }

    void wrote(error_code error) {
        const bool from_seat = queue_.front().from_seat;
        queue_.pop_front();
        if (dropped_) return;
        if (error) return drop();
        if (from_seat)
            if (const auto seat = seat_.lock())
                on_its_lane(seat, [self = shared_from_this()](Seat& s) { s.written(self.get()); });
        if (!queue_.empty()) return write_next();
        if (closing_) close_page();
    }

    void read_page() {
        incoming_.clear();
        page_.async_read(incoming_,
                         [self = shared_from_this()](error_code error, std::size_t) { self->key(error); });
    }

    void key(error_code error) {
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
            on_its_lane(seat, [self = shared_from_this(), message = std::string(message)](Seat& s) {
                s.key(self.get(), message);
            });
        read_page();
    }

    void end_quiz(websocket::close_code code) {
        if (const auto seat = seat_.lock()) on_its_lane(seat, [code](Seat& s) { s.stop(code); });
        close(code);
    }

    // The connection is gone, or is to go at once: the seat waits for a page to come back.
    void drop() {
        closing_ = true;
        alive_.cancel();
        ticket_.live(false);
        dropped_ = true;  // a write under way still holds the front of the queue
        leave_seat();
        error_code ignored;
        page_.next_layer().close(ignored);
    }

    void close_page() {
        page_.async_close(close_reason_, [self = shared_from_this()](error_code) {});
    }

    // Every half of the silent limit: a page heard from since is alive; one not heard is pinged, and one
    // that has not answered that ping by the next look is gone.
    void check_alive() {
        alive_.expires_after(classroom_.limits().silent_page_limit / 2);
        alive_.async_wait([self = shared_from_this()](error_code error) {
            if (error || self->closing_) return;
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

    Classroom& classroom_;
    Lane& lane_;
    websocket::stream<tcp::socket> page_;  // its own timer covers the handshake and the close
    net::steady_timer alive_;
    Ticket ticket_;
    std::string client_;
    std::string early_;
    beast::flat_buffer incoming_;
    std::weak_ptr<Seat> seat_;
    std::deque<Out> queue_;
    websocket::close_reason close_reason_;
    bool open_ = false;  // the handshake is over
    bool closing_ = false;
    bool dropped_ = false;
    bool heard_ = false;    // a message or a pong since the last look
    bool pinged_ = false;   // not heard at the last look: pinged then
    bool pinging_ = false;  // the ping is still being written
};

void Seat::attach(const std::shared_ptr<PupilSession>& page) {
    if (finished_)
        return on_its_lane(page, [](PupilSession& p) { p.close(websocket::close_code::internal_error); });
    away_.cancel();
    const std::shared_ptr<PupilSession> before = page_.lock();
    page_ = page;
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

void Seat::detached(const PupilSession* page) {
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

void Seat::key(const PupilSession* page, std::string_view message) {
    if (finished_ || page_.lock().get() != page) return;
    last_key_ = Clock::now();
    const Limits& limits = classroom_.limits();
    // A quiz that has stopped reading keys loses the ones that do not fit: MSG_DONTWAIT.
    if (keys_.take(limits.key_burst, limits.keys_per_second, last_key_)) [[maybe_unused]]
        const auto sent =
            ::send(quiz_.native_handle(), message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void Seat::stop(const websocket::close_reason& reason, bool expelled) {
    // A seat already ending has posted its leaving: the name is barred after it.
    if (finished_ && expelled)
        return to_classroom([name = name_](Classroom& classroom) { classroom.record().expel(name); });
    finish(reason, expelled);
}

void Seat::read_quiz() {
    if (finished_) return;
    quiz_.async_receive(
        net::buffer(outgoing_), quiz_flags_,
        [self = shared_from_this()](error_code error, std::size_t size) { self->quiz_message(error, size); });
}

void Seat::quiz_message(error_code error, std::size_t size) {
    if (finished_) return;
    // The quiz process has ended (or sent more than any message can be) without saying so.
    if (error || size == 0 || (quiz_flags_ & MSG_TRUNC) != 0 || size > console::page::message_limit) {
        classroom_.log().error("trivelmandusa: el ejercicio de «" + name_ + "» (proceso " +
                               std::to_string(pid_) + ") ha terminado sin acabar; se cierra su sesión");
        return finish(websocket::close_code::internal_error);
    }
    const std::string_view message(outgoing_.data(), size);
    if (is_event_message(message)) {
        if (const std::string problem = classroom_.record().event(name_, message); !problem.empty())
            classroom_.log().error("trivelmandusa: evento rechazado de «" + name_ + "»: " + problem);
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
void Seat::wait_idle() {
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
void Seat::finish(const websocket::close_reason& reason, bool expelled) {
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

bool same_host(std::string_view origin, std::string_view host) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (!origin.starts_with(scheme)) continue;
        const std::string_view rest = origin.substr(scheme.size());
        return !host.empty() && rest.size() == host.size() &&
               std::equal(rest.begin(), rest.end(), host.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    }
    return false;
}

// One HTTP connection: the page's files, the teacher's page, or the hand-over of /sesion to a pupil's
// session. Its requests, keep-alive ones included, must all be over within the waiting limit counted from
// the connection's accept: it is then closed, unless it has become a session.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(Classroom& classroom, tcp::socket socket)
        : classroom_(classroom),
          stream_(std::move(socket)),
          buffer_(classroom.limits().request_header_limit + early_bytes_limit) {}

    void start(Ticket ticket) {
        ticket_ = std::move(ticket);
        // Once for the connection: a keep-alive request does not set it again.
        stream_.expires_after(classroom_.limits().waiting_limit);
        read();
    }

    void stop() {
        error_code ignored;
        stream_.socket().close(ignored);
    }

  private:
    void read() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(classroom_.limits().request_header_limit));
        parsed_ = 0;
        parse();
    }

    // The header is parsed where it was read, so that the bytes behind it stay in the buffer for the
    // WebSocket.
    void parse() {
        if (buffer_.size() > parsed_) {
            const auto data = buffer_.cdata();
            error_code error;
            parsed_ += parser_->put(
                net::buffer(static_cast<const char*>(data.data()) + parsed_, data.size() - parsed_), error);
            if (error == http::error::header_limit)
                return refuse(http::status::request_header_fields_too_large);
            if (error && error != http::error::need_more) return refuse(http::status::bad_request);
            if (parser_->is_header_done()) return request();
        }
        const std::size_t room = std::min<std::size_t>(buffer_.max_size() - buffer_.size(), 4096);
        if (room == 0) return refuse(http::status::request_header_fields_too_large);
        stream_.async_read_some(buffer_.prepare(room),
                                [self = shared_from_this()](error_code error, std::size_t size) {
                                    self->buffer_.commit(size);
                                    if (error) return self->stop();
                                    self->parse();
                                });
    }

    void request() {
        // Only the header is read: whatever body a request has is never read, and its connection ends.
        const bool body_follows = !parser_->is_done();
        http::request<http::empty_body> request = parser_->release();
        if (body_follows) request.keep_alive(false);
        if (request.version() >= 11 && request.find(http::field::host) == request.end())
            return respond(request, http::status::bad_request, "Falta la cabecera Host.\n");
        if (!classroom_.host_names().accepts(request[http::field::host]))
            return respond(request, http::status::misdirected_request,
                           "Este servidor no atiende ese nombre.\n");
        std::string_view target = request.target();
        target = target.substr(0, target.find('?'));
        if (TeacherPage::wants(target)) return ask_teacher_page(request);
        const bool head = request.method() == http::verb::head;
        if (request.method() != http::verb::get && !head)
            return respond(request, http::status::method_not_allowed, "");
        if (target == "/sesion") {
            if (head || !websocket::is_upgrade(request) || body_follows)
                return respond(request, http::status::upgrade_required,
                               "Esta dirección es para la página.\n");
            if (!same_host(request[http::field::origin], request[http::field::host]))
                return respond(request, http::status::forbidden,
                               "Solo la página del aula puede abrir sesiones.\n");
            return upgrade(request);
        }
        if (target == "/profesor") target = "/profesor.html";
        const web::PageFile* file = web::find_page_file(target);
        if (file == nullptr) return respond(request, http::status::not_found, "No existe esa página.\n");
        respond(request, http::status::ok, file->bytes, file->content_type);
    }

    void upgrade(http::request<http::empty_body>& request) {
        error_code error;
        const tcp::endpoint peer = stream_.socket().remote_endpoint(error);
        if (error) return stop();
        std::string early;
        if (buffer_.size() > parsed_) {
            if (buffer_.size() > early_bytes_limit)
                return respond(request, http::status::request_header_fields_too_large,
                               "La petición es demasiado larga.\n");
            early = beast::buffers_to_string(buffer_.cdata());
        }
        stream_.expires_never();
        // The connection moves to the least busy lane, its session with it.
        Lane& lane = classroom_.lanes().least_busy();
        tcp::socket here = stream_.release_socket();
        tcp::socket there(lane.io(), peer.protocol(), here.release(error));
        if (error) return;
        auto page = std::make_shared<PupilSession>(classroom_, lane, std::move(there), std::move(ticket_),
                                                   classroom_.client_address(peer, request));
        page->closed_by([weak = std::weak_ptr<PupilSession>(page)] {
            if (const auto pupil = weak.lock()) on_its_lane(pupil, [](PupilSession& p) { p.evict(); });
        });
        net::post(page->executor(), [page, request = std::move(request), early = std::move(early)]() mutable {
            page->start(std::move(request), std::move(early));
        });
    }

    // A request that could not be read: the answer, and the connection ends.
    void refuse(http::status status) {
        http::request<http::empty_body> request(http::verb::get, "/", 11);
        request.keep_alive(false);
        respond(request, status,
                status == http::status::bad_request ? "La petición no está bien escrita.\n"
                                                    : "La petición es demasiado larga.\n");
    }

    void respond(const http::request<http::empty_body>& request, http::status status, std::string_view body,
                 std::string_view type = "text/plain; charset=utf-8") {
        auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
        response->set(http::field::content_type, type);
        response->set(http::field::cache_control, "no-cache");
        response->set("X-Content-Type-Options", "nosniff");
        if (status == http::status::method_not_allowed) response->set(http::field::allow, "GET, HEAD");
        if (status == http::status::upgrade_required) response->set(http::field::upgrade, "websocket");
        response->keep_alive(request.keep_alive() && status == http::status::ok);
        // A HEAD is told the length the body would have.
        if (request.method() == http::verb::head) {
            response->content_length(body.size());
        } else {
            response->body() = body;
            response->prepare_payload();
        }
        send(std::move(response));
    }

    // The teacher's page answers on its own time (a report read from the store): back on this loop then.
    void ask_teacher_page(const http::request<http::empty_body>& request) {
        error_code error;
        const auto peer = stream_.socket().remote_endpoint(error);
        if (error) return stop();
        stream_.expires_never();
        classroom_.teacher().serve(
            request, peer.address().to_string(), [self = shared_from_this()](TeacherPage::Response response) {
                auto shared = std::make_shared<TeacherPage::Response>(std::move(response));
                net::post(self->stream_.get_executor(), [self, shared] { self->send(shared); });
            });
    }

    void send(std::shared_ptr<http::response<http::string_body>> response) {
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response](error_code error, std::size_t) {
                              if (error) return self->stop();
                              if (!response->keep_alive()) return self->linger();
                              self->buffer_.consume(self->parsed_);
                              self->read();
                          });
    }

    // Closes after the response has gone: what the client still sends is read and dropped until it closes
    // too (or for a moment), since closing with bytes unread would reset the connection and could lose it.
    void linger() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(std::chrono::seconds(1));
        drain();
    }

    void drain() {
        buffer_.clear();
        stream_.async_read_some(buffer_.prepare(std::min<std::size_t>(buffer_.max_size(), 4096)),
                                [self = shared_from_this()](error_code error, std::size_t) {
                                    if (error) return self->stop();
                                    self->drain();
                                });
    }

    Classroom& classroom_;
    beast::tcp_stream stream_;
    Ticket ticket_;
    beast::flat_buffer buffer_;
    std::size_t parsed_ = 0;  // of the buffer's bytes, those the parser has taken
    std::optional<http::request_parser<http::empty_body>> parser_;
};

bool Classroom::open() {
    error_code error;
    const auto address = net::ip::make_address(options_.address, error);
    if (!error) {
        const tcp::endpoint endpoint(address, options_.port);
        acceptor_.open(endpoint.protocol(), error);
        if (!error) acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
        if (!error) acceptor_.bind(endpoint, error);
        if (!error) acceptor_.listen(net::socket_base::max_listen_connections, error);
    }
    if (error) {
        std::fprintf(
            stderr,
            "trivelmandusa: no se puede abrir el aula en %s:%u (%s); elija otro puerto o dirección.\n",
            options_.address.c_str(), options_.port, sistema::error_text(error.value()).c_str());
        return false;
    }
    return true;
}

void Classroom::run() {
    print_addresses();
    print_status();
    signals_.async_wait([this](error_code error, int) {
        if (!error) shut_down();
    });
    wait_for_children();
    accept();
}

void Classroom::accept() {
    acceptor_.async_accept([this](error_code error, tcp::socket socket) {
        if (stopping_) return;
        if (!error) {
            accepted(std::move(socket));
            return accept();
        }
        // Out of descriptors, most likely: try again in a moment instead of spinning on the error.
        log_.error("trivelmandusa: no se pudo aceptar una conexión (" + sistema::error_text(error.value()) +
                   "); se vuelve a intentar en un momento");
        accept_pause_.expires_after(options_.limits.accept_retry_pause);
        accept_pause_.async_wait([this](error_code cancelled) {
            if (!cancelled) accept();
        });
    });
}

void Classroom::accepted(tcp::socket socket) {
    error_code error;
    const tcp::endpoint peer = socket.remote_endpoint(error);
    if (error) return;
    // Each frame goes out at once: waiting to fill a segment would cost a keystroke tens of ms.
    socket.set_option(tcp::no_delay(true), error);
    auto session = std::make_shared<HttpSession>(*this, std::move(socket));
    const ConnectionTable::Id id = connections_->add(peer.address().to_string(), !trusted(peer.address()),
                                                     [weak = std::weak_ptr<HttpSession>(session)] {
                                                         if (const auto http = weak.lock()) http->stop();
                                                     });
    session->start(Ticket(connections_, id));
}

bool Classroom::trusted(const net::ip::address& address) const {
    return std::find(proxies_.begin(), proxies_.end(), address) != proxies_.end();
}

std::string Classroom::client_address(const tcp::endpoint& peer,
                                      const http::request_header<>& request) const {
    if (trusted(peer.address()))
        if (std::string client = forwarded_client(request["X-Forwarded-For"]); !client.empty()) return client;
    return peer.address().to_string();
}

bool Classroom::admit(const std::string& client) {
    const Limits& limits = options_.limits;
    if (const auto live = sessions_from_.find(client);
        live != sessions_from_.end() && live->second >= limits.sessions_per_address)
        return false;
    const auto now = Clock::now();
    if (new_sessions_from_.size() >= remembered_clients)
        std::erase_if(new_sessions_from_, [&](const auto& entry) {
            return entry.second.full(limits.sessions_per_address, limits.address_sessions_per_second, now);
        });
    auto& from_client =
        new_sessions_from_.try_emplace(client, limits.sessions_per_address, now).first->second;
    return from_client.take(limits.sessions_per_address, limits.address_sessions_per_second, now) &&
           new_sessions_.take(limits.max_sessions, limits.sessions_per_second, now);
}

std::shared_ptr<Seat> Classroom::seat_pupil(const std::string& name, const std::string& client, Lane& lane) {
    --holding_;  // the place held becomes the process's, or is given up
    // Once the class is ending, no process is started that the ending would not end.
    PupilProcess process =
        stopping_ ? PupilProcess{} : start_pupil_process(program_, bank_, options_.pupil_options);
    if (process.pid < 0) {
        if (!stopping_)
            log_.error("trivelmandusa: no se pudo empezar el ejercicio de un alumno (" +
                       sistema::error_text(errno) + ")");
        left_from(client);
        record_.left(name);
        return nullptr;
    }
    processes_.emplace(process.pid, std::make_unique<net::steady_timer>(io_));
    ++started_;  // shown with the pupil connected, which comes right after
    auto seat = std::make_shared<Seat>(*this, lane, process, name, client);
    seats_.emplace(seat->token(), seat);
    record_.joined(name);
    on_its_lane(seat, [](Seat& s) { s.start(); });
    return seat;
}

std::shared_ptr<Seat> Classroom::seat_of_token(std::string_view token) {
    if (token.empty()) return nullptr;
    const auto found = seats_.find(token);
    return found == seats_.end() ? nullptr : found->second;
}

void Classroom::left_from(const std::string& client) {
    if (const auto live = sessions_from_.find(client); live != sessions_from_.end() && --live->second <= 0)
        sessions_from_.erase(live);
}

void Classroom::unseat(const std::shared_ptr<Seat>& seat, bool expelled) {
    left_from(seat->client());
    if (expelled)
        record_.expel(seat->name());
    else
        record_.left(seat->name());
    seats_.erase(seat->token());
}

void Classroom::expel(const std::string& name) {
    for (const auto& [token, seat] : seats_)
        if (seat->name() == name)
            return on_its_lane(seat, [](Seat& s) { s.stop(websocket::close_code::normal, true); });
    record_.expel(name);
}

void Classroom::end_pupil(pid_t pid) {
    const auto found = processes_.find(pid);
    if (found == processes_.end()) return;
    ::kill(pid, SIGTERM);
    found->second->expires_after(options_.limits.end_grace);
    found->second->async_wait([pid](error_code error) {
        if (!error) ::kill(pid, SIGKILL);  // still not reaped, so still ours
    });
}

void Classroom::pupil_connected() {
    ++connected_;
    print_status();
}

void Classroom::pupil_disconnected() {
    --connected_;
    print_status();
}

void Classroom::wait_for_children() {
    children_.async_wait([this](error_code error, int) {
        if (error) return;
        reap();
        if (!stopping_ || !processes_.empty()) wait_for_children();
    });
}

void Classroom::reap() {
    for (auto it = processes_.begin(); it != processes_.end();) {
        int status = 0;
        if (::waitpid(it->first, &status, WNOHANG) == it->first) {
            it = processes_.erase(it);
            ++ended_;
            print_status();
        } else {
            ++it;
        }
    }
    maybe_done();
}

void Classroom::shut_down() {
    stopping_ = true;
    error_code ignored;
    acceptor_.close(ignored);
    accept_pause_.cancel();
    for (const auto& [token, seat] : seats_)
        on_its_lane(seat, [](Seat& s) { s.stop(websocket::close_code::going_away); });
    connections_->close_waiting();
    for (const auto& [pid, timer] : processes_) end_pupil(pid);
    // Every process is killed within the grace time; this is only for a close handshake that never ends.
    last_resort_.expires_after(options_.limits.end_grace * 3);
    last_resort_.async_wait([this](error_code error) {
        if (!error) io_.stop();
    });
    maybe_done();
}

void Classroom::maybe_done() {
    if (!stopping_ || !processes_.empty()) return;
    error_code ignored;
    children_.cancel(ignored);
    signals_.cancel(ignored);
    // Leaves a moment for the close frames just queued, then stops whatever is left.
    last_resort_.expires_after(std::chrono::milliseconds(200));
    last_resort_.async_wait([this](error_code error) {
        if (!error) io_.stop();
    });
}

void Classroom::print_addresses() const {
    const tcp::endpoint local = acceptor_.local_endpoint();
    std::vector<std::string> addresses;
    if (local.address().is_unspecified()) {
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) == 0) {
            for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
                if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_LOOPBACK) != 0 ||
                    (entry->ifa_flags & IFF_UP) == 0)
                    continue;
                // [::] also takes IPv4 connections; a link-local IPv6 address is no use in a browser.
                const int family = entry->ifa_addr->sa_family;
                const bool v6 = family == AF_INET6 && local.address().is_v6() &&
                                !IN6_IS_ADDR_LINKLOCAL(
                                    &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr);
                if (family != AF_INET && !v6) continue;
                char text[NI_MAXHOST];
                if (::getnameinfo(entry->ifa_addr, v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in), text,
                                  sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
                    addresses.emplace_back(v6 ? "[" + std::string(text) + "]" : std::string(text));
            }
            ::freeifaddrs(list);
        }
    } else if (local.address().is_v6()) {
        addresses.push_back("[" + local.address().to_string() + "]");
    } else {
        addresses.push_back(local.address().to_string());
    }
    log_.out("Aula abierta. Los alumnos abren en el navegador:");
    const std::string port = std::to_string(local.port());
    for (const std::string& address : addresses) log_.out("  http://" + address + ":" + port + "/");
    if (addresses.empty()) log_.out("  (esta máquina no tiene ninguna dirección de red aparte de 127.0.0.1)");
    // The key goes in the fragment, which a browser never sends: no log of any proxy sees it.
    log_.out("Profesor: http://" + (addresses.empty() ? std::string("127.0.0.1") : addresses.front()) + ":" +
             port + "/profesor#clave=" + teacher_key_);
    log_.out(record_.store_location() ? "Resultados: " + *record_.store_location()
                                      : std::string("Resultados: no se guardan (--sin-resultados)."));
    log_.out("Ctrl+C cierra el aula y termina los ejercicios abiertos.");
}

void Classroom::print_status() const {
    log_.status("Alumnos conectados: " + std::to_string(connected_) + " · sesiones empezadas: " +
                std::to_string(started_) + " · terminadas: " + std::to_string(ended_));
}

}  // namespace

int serve(const Options& options) {
    const auto failed = [](const std::string& problem) {
        std::fprintf(stderr, "trivelmandusa: %s\n", problem.c_str());
        return 1;
    };
    const PupilProgram pupil_program = open_pupil_program();
    if (pupil_program.path.empty()) return failed(pupil_program.problem);
    int bank = -1;
    if (options.bank && (bank = sealed_bank(*options.bank)) < 0) {
        std::fprintf(stderr, "trivelmandusa: no se pudo preparar el banco para los alumnos (%s)\n",
                     sistema::error_text(errno).c_str());
        return 1;
    }
    // Each pupil costs two descriptors and a waiting connection one: take all the system allows this
    // process, and say so if too few. The waiting connections are capped, so they never take a pupil's.
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        // Each pupil's session and process, then as many connections again waiting, and the cap on top.
        const rlim_t needed = 3 * static_cast<rlim_t>(options.limits.max_sessions) +
                              static_cast<rlim_t>(options.limits.waiting_connections) + 32;
        if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < needed) {
            std::fprintf(stderr,
                         "trivelmandusa: este sistema deja abrir a lo sumo %llu ficheros a la vez, que no "
                         "alcanzan para %d alumnos: baje --maximo o suba ese límite (ulimit -Hn)\n",
                         static_cast<unsigned long long>(files.rlim_cur), options.limits.max_sessions);
            return 1;
        }
    }
    // A page gone mid-write must end its session, not the server.
    ::signal(SIGPIPE, SIG_IGN);
    RecordOptions recording;
    recording.class_name = options.class_name.empty() ? default_class_name() : options.class_name;
    recording.store = options.store;
    recording.keep_days = options.keep_days;
    recording.bank = options.bank_played;
    if (options.name_list) {
        NameListFile list = read_name_list(*options.name_list);
        if (!list.problem.empty()) return failed(list.problem);
        recording.list = std::move(list.list);
    }
    KeyFile key{fresh_teacher_key(), {}};
    if (options.teacher_key_file) key = teacher_key_from_file(*options.teacher_key_file);
    if (!key.problem.empty()) return failed(key.problem);
    Log log;
    std::unique_ptr<ClassRecord> record;
    try {
        record = std::make_unique<ClassRecord>(std::move(recording),
                                               [&log](const std::string& line) { log.out(line); });
    } catch (const resultados::StoreError& error) {
        return failed(error.what());
    }
    // The lanes outlive the classroom and its io_context, whose handlers may hold the lanes' sessions.
    Lanes lanes(Lanes::count(options.limits.io_threads));
    net::io_context io{1};
    Classroom classroom(io, lanes, options, log, pupil_program.path, bank, *record, key.key);
    if (!classroom.open()) return 1;
    classroom.run();
    io.run();
    lanes.stop();
    log.out("Aula cerrada.");
    return 0;
}

}  // namespace aula
