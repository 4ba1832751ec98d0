/*
 * Runs the classroom on one io_context: it accepts connections, starts a process per pupil and
 * passes the pupil's socket to a session thread. The counters, tables and process map belong to
 * the classroom's thread; PupilSession and Ticket, which may live on another, reach them by
 * posting to io(). When a session ends its process gets SIGTERM, then SIGKILL if it lingers, and
 * it holds its place until reap collects it. Shutdown takes the same path, and io_ stops shortly
 * after the last process is reaped.
 */
#include "aula/room.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "aula/errors.h"
#include "aula/http_session.h"
#include "aula/pupil_session.h"

namespace aula {

namespace {

using Clock = std::chrono::steady_clock;

// Kept per client only while it is spending its burst of new sessions.
constexpr std::size_t remembered_clients = 1024;

// The session threads: as the options say, or half the cores (the pupils' processes need the rest), one
// at least and four at most.
int session_threads(const Limits& limits) {
    if (limits.io_threads > 0) return limits.io_threads;
    // hardware_concurrency may return 0 when it cannot tell, which the clamp turns into 1; 6 cores
    // give 3 threads and 16 give 4.
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, 4);
}

// The last address of an X-Forwarded-For, the one the trusted proxy itself added; empty if it is not one.
std::string forwarded_client(std::string_view forwarded) {
    const auto comma = forwarded.rfind(',');
    std::string_view last = comma == std::string_view::npos ? forwarded : forwarded.substr(comma + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
    while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
    error_code error;
    const auto address = net::ip::make_address(std::string(last), error);
    // Going through an address gives one spelling for each client, so "2001:DB8::1" and
    // "2001:db8::1" share the same counts.
    return error ? std::string() : address.to_string();
}

}  // namespace

// Lets go of its own connection before taking the other's. An id of 0 means no connection, so the
// ticket moved from has nothing left to release.
Ticket& Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        release();
        classroom_ = other.classroom_;
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void Ticket::closing() const {
    if (id_ != 0)
        net::post(classroom_->io(),
                  [classroom = classroom_, id = id_] { classroom->connection_closing(id); });
}

// Posted, not called, because the ticket may be on a session thread while the table belongs to the
// classroom's. Zeroing the id makes a second release do nothing.
void Ticket::release() {
    if (id_ != 0)
        net::post(classroom_->io(), [classroom = classroom_, id = id_] { classroom->connection_gone(id); });
    id_ = 0;
}

IoThreads::IoThreads(int count) {
    for (int i = 0; i < count; ++i) {
        contexts_.push_back(std::make_unique<net::io_context>(1));
        // Without a guard, run() would return at once on a context that has no work yet.
        guards_.push_back(net::make_work_guard(*contexts_.back()));
    }
    // A second loop on purpose: each thread holds a reference to an element of contexts_, which a
    // push_back could move.
    for (auto& context : contexts_) threads_.emplace_back([&context] { context->run(); });
}

IoThreads::~IoThreads() { stop(); }

// The threads are joined before their contexts are destroyed, as destroying a context drops its
// pending handlers and the sessions they keep alive. Those sessions refer to the Classroom, so it
// must still exist here. A second call finds the vectors empty and does nothing.
void IoThreads::stop() {
    guards_.clear();
    for (auto& context : contexts_) context->stop();
    for (auto& thread : threads_) thread.join();
    threads_.clear();
    contexts_.clear();
}

// Takes the contexts in turn: with three, 2 is followed by 0. turn_ has no lock, so this is for
// the classroom's thread, and at least one context must exist.
net::io_context& IoThreads::next() {
    turn_ = (turn_ + 1) % contexts_.size();
    return *contexts_[turn_];
}

Classroom::Classroom(net::io_context& io, IoThreads& threads, const Options& options, Log& log,
                     std::string program, int bank)
    : io_(io),
      threads_(threads),
      options_(options),
      log_(log),
      program_(std::move(program)),
      bank_(bank),
      host_names_(options.address, options.host_names),
      acceptor_(io),
      accept_pause_(io),
      signals_(io, SIGINT, SIGTERM, SIGHUP),
      children_(io, SIGCHLD),
      last_resort_(io),
      connections_(options.limits.waiting_connections, options.limits.waiting_per_address),
      new_sessions_(options.limits.max_sessions, Clock::now()) {
    // This make_address throws on text that is not an address; parse_proxy lets only numeric ones
    // into the options.
    for (const std::string& proxy : options.proxies) proxies_.push_back(net::ip::make_address(proxy));
}

// Each step runs only if those before it succeeded, so error keeps the first failure for the
// message. reuse_address has to come before bind: it lets a restarted server take its port while
// old connections are still in TIME_WAIT.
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
            options_.address.c_str(), options_.port, system_error_text(error.value()).c_str());
        return false;
    }
    return true;
}

// Needs a successful open(). It only prints and queues the first waits; nothing is handled until
// serve calls io.run(). The signal wait is not renewed, so shut_down runs once, and a second
// Ctrl+C is caught without further effect.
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
        // Closing the acceptor also completes this wait with an error, which must not lead to a
        // message and a retry.
        if (stopping_) return;
        if (!error) {
            accepted(std::move(socket));
            return accept();
        }
        // Out of descriptors, most likely: try again in a moment instead of spinning on the error.
        log_.error("trivelmandusa: no se pudo aceptar una conexión (" + system_error_text(error.value()) +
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
    // The page has already gone; returning destroys the socket, which closes it.
    if (error) return;
    // Each frame goes out at once: waiting to fill a segment would cost a keystroke tens of ms.
    socket.set_option(tcp::no_delay(true), error);
    auto session = std::make_shared<HttpSession>(*this, std::move(socket));
    // The table gets a weak pointer, so its callback does not keep a finished session alive.
    const ConnectionTable::Id id = connections_.add(peer.address().to_string(), !trusted(peer.address()),
                                                    [weak = std::weak_ptr<HttpSession>(session)] {
                                                        if (const auto http = weak.lock()) http->stop();
                                                    });
    session->start(Ticket(*this, id));
}

bool Classroom::trusted(const net::ip::address& address) const {
    return std::find(proxies_.begin(), proxies_.end(), address) != proxies_.end();
}

std::string Classroom::client_address(const tcp::endpoint& peer,
                                      const http::request_header<>& request) const {
    // The header is believed only from a configured proxy, since any client can send one. If it
    // holds no valid address, the proxy's own is used.
    if (trusted(peer.address()))
        if (std::string client = forwarded_client(request["X-Forwarded-For"]); !client.empty()) return client;
    return peer.address().to_string();
}

// Reserves no place: the counts it reads go up in start_session, so both belong in the same turn
// of the classroom's thread.
bool Classroom::admit(const std::string& client) {
    const Limits& limits = options_.limits;
    // Counts processes, not connected pages: one that is still ending takes a place until it is
    // reaped.
    if (stopping_ || static_cast<int>(processes_.size()) >= limits.max_sessions) return false;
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
    // The client's own bucket is asked first: one that has used up its burst is refused without
    // spending from the bucket shared by the whole class.
    return from_client.take(limits.sessions_per_address, limits.address_sessions_per_second, now) &&
           new_sessions_.take(limits.max_sessions, limits.sessions_per_second, now);
}

// On false the socket and the ticket are still the caller's, who can answer the page with them; on
// true both have been moved into the session.
bool Classroom::start_session(tcp::socket& socket, Ticket& ticket, const std::string& client,
                              const http::request<http::empty_body>& request, const std::string& early) {
    const PupilProcess process = start_pupil_process(program_, bank_);
    if (process.pid < 0) {
        log_.error("trivelmandusa: no se pudo empezar el ejercicio de un alumno (" +
                   system_error_text(errno) + ")");
        return false;
    }
    // The timer is kept beside the pid for end_pupil, so erasing the entry also cancels a pending
    // SIGKILL.
    processes_.emplace(process.pid, std::make_unique<net::steady_timer>(io_));
    ++started_;
    ++connected_;
    ++sessions_from_[client];
    connections_.set_live(ticket.id(), true);

    // The connection moves to the thread that will relay it: the same descriptor, in that io_context.
    net::io_context& thread = threads_.next();
    error_code error;
    // Read before release(), after which the socket no longer has an endpoint to ask.
    const auto protocol = socket.local_endpoint(error).protocol();
    // Copied now because moving the ticket leaves its id at 0, and set_close still needs it.
    const ConnectionTable::Id id = ticket.id();
    auto session = std::make_shared<PupilSession>(*this, tcp::socket(thread, protocol, socket.release()),
                                                  std::move(ticket), client, process);
    const std::weak_ptr<PupilSession> weak = session;
    // A PupilSession may be touched only from its own thread, so the table's close is posted
    // there, and it does nothing if the session has gone.
    connections_.set_close(id, [weak, executor = thread.get_executor()] {
        net::post(executor, [weak] {
            if (const auto pupil = weak.lock()) pupil->abort();
        });
    });
    // Ended sessions are cleared as new ones come, so pupils_ does not grow with everyone who ever
    // joined.
    std::erase_if(pupils_, [](const auto& pupil) { return pupil.first.expired(); });
    pupils_.emplace_back(weak, thread.get_executor());
    // The lambda holds the session until its first operation does, and copies the request and
    // early bytes, which are the caller's.
    net::post(thread, [session, request, early] { session->start(request, early); });
    print_status();
    return true;
}

// With no process, pid is -1 and the session just sends the full notice and closes. It stays on
// the classroom's thread, so abort and start are called directly, and it is neither marked live
// nor counted as a pupil.
void Classroom::tell_full(tcp::socket& socket, Ticket& ticket, const http::request<http::empty_body>& request,
                          const std::string& early) {
    const ConnectionTable::Id id = ticket.id();
    auto session = std::make_shared<PupilSession>(*this, std::move(socket), std::move(ticket), std::string(),
                                                  PupilProcess{});
    connections_.set_close(id, [weak = std::weak_ptr<PupilSession>(session)] {
        if (const auto page = weak.lock()) page->abort();
    });
    session->start(request, early);
}

// Posted by PupilSession::finish, once for each session that had a process. The client's entry
// goes when its count reaches 0, so the map holds only addresses with live sessions.
void Classroom::session_ended(pid_t pid, const std::string& client) {
    end_pupil(pid);
    --connected_;
    if (const auto live = sessions_from_.find(client); live != sessions_from_.end() && --live->second <= 0)
        sessions_from_.erase(live);
    print_status();
}

void Classroom::end_pupil(pid_t pid) {
    const auto found = processes_.find(pid);
    // A process that died first has already been reaped, and its session reports the end
    // afterwards.
    if (found == processes_.end()) return;
    ::kill(pid, SIGTERM);
    // Called again for the same pid, this cancels the earlier wait and starts the grace time over.
    found->second->expires_after(options_.limits.end_grace);
    found->second->async_wait([pid](error_code error) {
        if (!error) ::kill(pid, SIGKILL);  // still not reaped, so still ours
    });
}

void Classroom::wait_for_children() {
    children_.async_wait([this](error_code error, int) {
        if (error) return;
        reap();
        // Each wait serves one delivery, so it is renewed until the classroom is stopping and no
        // process remains.
        if (!stopping_ || !processes_.empty()) wait_for_children();
    });
}

// Several deaths can arrive as one SIGCHLD, so every known process is asked. WNOHANG keeps those
// still running from blocking the classroom.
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

// stopping_ is set first, so that the handlers woken by what follows neither accept nor admit
// anyone. Sessions are told on their own threads, and every process gets SIGTERM without waiting
// for them.
void Classroom::shut_down() {
    stopping_ = true;
    error_code ignored;
    acceptor_.close(ignored);
    accept_pause_.cancel();
    for (const auto& [weak, executor] : pupils_)
        net::post(executor, [weak = weak] {
            if (const auto pupil = weak.lock()) pupil->stop();
        });
    connections_.close_waiting();
    // end_pupil leaves the map as it is, entries going only in reap, so the loop can call it.
    for (const auto& [pid, timer] : processes_) end_pupil(pid);
    // Every process is killed within the grace time; this is only for a close handshake that never ends.
    last_resort_.expires_after(options_.limits.end_grace * 3 / 2);
    last_resort_.async_wait([this](error_code error) {
        if (!error) io_.stop();
    });
    maybe_done();
}

// Reached from both shut_down and reap, as the last process may be gone before or after the order
// to stop.
void Classroom::maybe_done() {
    if (!stopping_ || !processes_.empty()) return;
    error_code ignored;
    children_.cancel(ignored);
    signals_.cancel(ignored);
    // Leaves a moment for the close frames just queued, then stops whatever is left.
    last_resort_.expires_after(std::chrono::milliseconds(200));
    // Setting the new expiry cancelled the longer wait from shut_down, whose handler then sees an
    // error and leaves io_ running.
    last_resort_.async_wait([this](error_code error) {
        if (!error) io_.stop();
    });
}

void Classroom::print_addresses() const {
    // Asks the acceptor, not the options: with port 0 the system chooses the port, and this is the
    // one pupils must type.
    const tcp::endpoint local = acceptor_.local_endpoint();
    std::vector<std::string> addresses;
    if (local.address().is_unspecified()) {
        // [::] also takes IPv4 connections; a link-local IPv6 address is no use in a browser.
        for (const MachineAddress& address : machine_addresses())
            if (!address.loopback && !address.link_local && (!address.v6 || local.address().is_v6()))
                addresses.push_back(address.v6 ? "[" + address.text + "]" : address.text);
    } else if (local.address().is_v6()) {
        // A URL needs brackets around an IPv6 address to tell its colons from the port's.
        addresses.push_back("[" + local.address().to_string() + "]");
    } else {
        addresses.push_back(local.address().to_string());
    }
    log_.out("Aula abierta. Los alumnos abren en el navegador:");
    for (const std::string& address : addresses)
        log_.out("  http://" + address + ":" + std::to_string(local.port()) + "/");
    if (addresses.empty()) log_.out("  (esta máquina no tiene ninguna dirección de red aparte de 127.0.0.1)");
    log_.out("Ctrl+C cierra el aula y termina los ejercicios abiertos.");
}

// The figures need not add up: a pupil stops being connected when the session ends, but is counted
// as finished when the process is reaped.
void Classroom::print_status() const {
    log_.status("Alumnos conectados: " + std::to_string(connected_) + " · sesiones empezadas: " +
                std::to_string(started_) + " · terminadas: " + std::to_string(ended_));
}

int serve(const Options& options) {
    const std::string program = own_program();
    if (program.empty()) {
        std::fputs(
            "trivelmandusa: no se encuentra el propio programa en /proc/self/exe; el aula necesita /proc.\n",
            stderr);
        return 1;
    }
    int bank = -1;
    // Without a bank in the options the descriptor stays -1, which start_pupil_process takes as
    // none to hand over.
    if (options.bank && (bank = sealed_bank(*options.bank)) < 0) {
        std::fprintf(stderr, "trivelmandusa: no se pudo preparar el banco para los alumnos (%s)\n",
                     system_error_text(errno).c_str());
        return 1;
    }
    // Each pupil costs two descriptors and each waiting connection one: take all the system allows this
    // process, and say so if too few. The waiting connections are capped, so they never take a pupil's.
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        // For 30 pupils and 20 waiting connections this is 60 + 20 + 32 = 112 descriptors.
        const rlim_t needed = 2 * static_cast<rlim_t>(options.limits.max_sessions) +
                              static_cast<rlim_t>(options.limits.waiting_connections) + 32;
        if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < needed) {
            std::fprintf(stderr,
                         "trivelmandusa: este sistema deja abrir a lo sumo %llu ficheros a la vez, que no "
                         "alcanzan para %d alumnos: baje «--maximo» o suba ese límite (ulimit -Hn)\n",
                         static_cast<unsigned long long>(files.rlim_cur), options.limits.max_sessions);
            return 1;
        }
    }
    // A page gone mid-write must end its session, not the server.
    ::signal(SIGPIPE, SIG_IGN);
    // The classroom keeps references to io, threads and log, so they are declared before it and
    // destroyed after it.
    net::io_context io{1};
    Log log;
    IoThreads threads(session_threads(options.limits));
    Classroom classroom(io, threads, options, log, program, bank);
    if (!classroom.open()) return 1;
    classroom.run();
    // Blocks for the whole class, until maybe_done or the last resort stops io.
    io.run();
    // Stopped here and not left to the destructor, which would run after the classroom's, while
    // sessions still refer to it.
    threads.stop();
    log.out("Aula cerrada.");
    return 0;
}

}  // namespace aula
