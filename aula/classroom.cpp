#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "aula/server_core.h"
#include "qr/qr_code.h"
#include "sistema/error_text.h"
#include "sistema/numbers.h"

namespace aula {

Classroom::Classroom(net::io_context& io, Lanes& lanes, const Options& options, Log& log, std::string program,
                     int bank, ClassRecord& record, std::string teacher_key)
    : io_(io),
      lanes_(lanes),
      options_(options),
      log_(log),
      program_(std::move(program)),
      bank_(bank),
      record_(record),
      teacher_key_(teacher_key),
      teacher_(record, std::move(teacher_key),
               {.expel = [this](const std::string& name) { net::post(io_, [this, name] { expel(name); }); },
                .end_class = [this] { net::post(io_, [this] { shut_down(); }); }}),
      acceptor_(io),
      accept_pause_(io),
      signals_(io, SIGINT, SIGTERM, SIGHUP),
      children_(io, SIGCHLD),
      last_resort_(io),
      host_names_(options.address, options.host_names),
      admission_(options.limits, options.proxies, Clock::now()),
      // A whole class may arrive at once: the room's size waits on top of the cap; and from one computer
      // (a NAT, the teacher's tabs), the pages of the sessions it may have, each waiting for its name.
      connections_(std::make_shared<ConnectionTable>(
          options.limits.max_sessions + options.limits.waiting_connections,
          options.limits.sessions_per_address + options.limits.waiting_per_address)) {
    // A pupil here whose name the teacher expelled on another server of the class goes as if expelled here.
    record_.when_expelled_elsewhere(
        [this](const std::string& name) { net::post(io_, [this, name] { expel(name); }); });
}

Classroom::~Classroom() {
    record_.when_expelled_elsewhere({});
    record_.stop_admitting();
}

void Classroom::turned_away_full() {
    expect_thread(io_);
    log_.out(clock_time() + "  No entra un alumno: el aula está llena.");
}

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
            stderr, "trivelmandusa: no se puede abrir el aula en %s:%u (%s); elija otro puerto o dirección\n",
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
        log_.error("trivelmandusa: no se ha podido aceptar una conexión (" +
                   sistema::error_text(error.value()) + "); se vuelve a intentar en un momento");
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
    const ConnectionTable::Id id =
        connections_->add(peer.address().to_string(), !admission_.trusted(peer.address()),
                          [weak = std::weak_ptr<HttpSession>(session)] {
                              if (const auto http = weak.lock()) http->stop();
                          });
    session->start(Ticket(connections_, id));
}

std::shared_ptr<QuizSeat> Classroom::seat_pupil(const std::string& name, const std::string& client,
                                                Lane& lane) {
    expect_thread(io_);
    admission_.seated();  // the place held becomes the process's, or is given up
    // Once the class is ending, no process is started that the ending would not end.
    PupilProcess process = stopping_ ? PupilProcess{} : start_pupil_process(program_, bank_, options_.pupil);
    if (process.pid < 0) {
        if (!stopping_)
            log_.error("trivelmandusa: no se ha podido empezar el ejercicio de un alumno (" +
                       sistema::error_text(errno) + ")");
        admission_.left(client);
        record_.left(name);
        return nullptr;
    }
    processes_.emplace(process.pid, std::make_unique<net::steady_timer>(io_));
    ++started_;  // shown with the pupil connected, which comes right after
    auto seat = std::make_shared<QuizSeat>(*this, lane, process, name, client);
    seats_.emplace(seat->token(), seat);
    record_.joined(name);
    on_its_lane(seat, [](QuizSeat& s) { s.start(); });
    return seat;
}

std::shared_ptr<QuizSeat> Classroom::seat_of_token(std::string_view token) {
    expect_thread(io_);
    if (token.empty()) return nullptr;
    const auto found = seats_.find(token);
    return found == seats_.end() ? nullptr : found->second;
}

void Classroom::unseat(const std::shared_ptr<QuizSeat>& seat, bool expelled) {
    expect_thread(io_);
    admission_.left(seat->client());
    if (expelled)
        record_.expel(seat->name());
    else
        record_.left(seat->name());
    seats_.erase(seat->token());
}

void Classroom::expel(const std::string& name) {
    expect_thread(io_);
    for (const auto& [token, seat] : seats_)
        if (seat->name() == name)
            return on_its_lane(seat, [](QuizSeat& s) { s.stop(websocket::close_code::normal, true); });
    record_.expel(name);
}

void Classroom::end_pupil(pid_t pid) {
    expect_thread(io_);
    const auto found = processes_.find(pid);
    if (found == processes_.end()) return;
    ::kill(pid, SIGTERM);
    found->second->expires_after(options_.limits.end_grace);
    found->second->async_wait([pid](error_code error) {
        if (!error) ::kill(pid, SIGKILL);  // still not reaped, so still ours
    });
}

void Classroom::pupil_connected() {
    expect_thread(io_);
    ++connected_;
    print_status();
}

void Classroom::pupil_disconnected() {
    expect_thread(io_);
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
        on_its_lane(seat, [](QuizSeat& s) { s.stop(websocket::close_code::going_away); });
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

void Classroom::print_addresses() {
    const tcp::endpoint local = acceptor_.local_endpoint();
    std::vector<std::string> addresses;
    if (local.address().is_unspecified()) {
        for (const MachineAddress& address : machine_addresses()) {
            // [::] also takes IPv4 connections; a link-local IPv6 address is no use in a browser.
            if (address.loopback || (address.v6 && (!local.address().is_v6() || address.link_local)))
                continue;
            addresses.push_back(address.v6 ? "[" + address.text + "]" : address.text);
        }
    } else if (local.address().is_v6()) {
        addresses.push_back("[" + local.address().to_string() + "]");
    } else {
        addresses.push_back(local.address().to_string());
    }
    log_.out("Aula abierta. Dirección para los alumnos:");
    const std::string port = std::to_string(local.port());
    for (const std::string& address : addresses) log_.out("  http://" + address + ":" + port + "/");
    if (addresses.empty()) log_.out("  (esta máquina no tiene ninguna dirección de red aparte de 127.0.0.1)");
    print_qr_code(pupils_address(options_.host_names, !options_.proxies.empty(), addresses, local.port()));
    // The key goes in the fragment, which a browser never sends: no log of any proxy sees it.
    log_.out("Página del profesorado: http://" +
             (addresses.empty() ? std::string("127.0.0.1") : addresses.front()) + ":" + port +
             "/profesor#clave=" + teacher_key_);
    log_.out(record_.store_location() ? "Resultados: " + *record_.store_location()
                                      : std::string("Resultados: no se guardan (--sin-resultados)."));
    // A class without --clase is named by the time it opens: another start would open another one.
    const std::string& name = record_.class_name();
    log_.out("Clase: «" + name +
             "». Si el aula se corta, ábrala de nuevo con las mismas opciones y --clase \"" + name +
             "\": cada alumno vuelve solo a su ejercicio.");
    log_.out("Ctrl+C cierra el aula y termina los ejercicios abiertos.");
}

// For a phone's camera, on the console (a terminal: a log gets no picture) and on the teacher's page.
void Classroom::print_qr_code(const std::string& address) {
    const std::optional<qr::Code> code = qr::encode(address);
    teacher_.show_pupils_address(address, code ? qr::svg(*code) : std::string());
    if (!code || ::isatty(STDOUT_FILENO) != 1) return;
    const std::vector<std::string> lines = qr::terminal_lines(*code, 80);
    if (lines.empty()) return;
    log_.out("Con la cámara de un teléfono, este código abre " + address + ":");
    for (const std::string& line : lines) log_.out(line);
}

void Classroom::print_status() const {
    log_.status("Alumnos conectados: " + sistema::grouped(connected_) + " · sesiones empezadas: " +
                sistema::grouped(started_) + " · terminadas: " + sistema::grouped(ended_));
}

}  // namespace aula
