#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aula/beast.h"
#include "aula/classroom.h"
#include "aula/errors.h"
#include "aula/log.h"
#include "aula/pupil_process.h"
#include "console/page_protocol.h"
#include "web/page_files.h"

namespace aula {

namespace {

using namespace aula::names;
using error_code = beast::error_code;
using packet_socket = net::generic::seq_packet_protocol::socket;

class PupilSession;
class HttpSession;

// What every connection shares: the options, the counts on the status line, the pupils' processes.
// The io_context runs on one thread: every session and the classroom itself are touched from it alone,
// so none of them needs a strand or a lock.
class Classroom {
  public:
    Classroom(net::io_context& io, const Options& options, Log& log, std::string program, int bank)
        : io_(io),
          options_(options),
          log_(log),
          program_(std::move(program)),
          bank_(bank),
          acceptor_(io),
          accept_pause_(io),
          signals_(io, SIGINT, SIGTERM, SIGHUP),
          children_(io, SIGCHLD),
          last_resort_(io) {}

    bool open();
    void run();

    net::io_context& io() { return io_; }
    const Limits& limits() const { return options_.limits; }
    Log& log() { return log_; }
    bool stopping() const { return stopping_; }
    bool full() const { return static_cast<int>(processes_.size()) >= options_.limits.max_sessions; }

    PupilProcess start_pupil();
    // Tells the process to end and kills it if it has not within the grace time.
    void end_pupil(pid_t pid);
    void pupil_connected(const std::shared_ptr<PupilSession>& session);
    void pupil_disconnected();
    void track(const std::shared_ptr<HttpSession>& session) { connections_.push_back(session); }

  private:
    void accept();
    void wait_for_children();
    void reap();
    void shut_down();
    void maybe_done();
    void print_addresses() const;
    void print_status() const;

    net::io_context& io_;
    Options options_;
    Log& log_;
    std::string program_;
    int bank_;  // the teacher's bank, sealed, or -1 for the program's own questions
    tcp::acceptor acceptor_;
    net::steady_timer accept_pause_;
    net::signal_set signals_;
    net::signal_set children_;
    net::steady_timer last_resort_;
    std::map<pid_t, std::unique_ptr<net::steady_timer>> processes_;  // started and not yet reaped
    std::list<std::weak_ptr<PupilSession>> pupils_;
    std::list<std::weak_ptr<HttpSession>> connections_;
    int connected_ = 0;
    int started_ = 0;
    int ended_ = 0;
    bool stopping_ = false;
};

// One pupil: the page's WebSocket on one side, the pupil's quiz process on the other, messages relayed
// one for one. Its pending operations keep it alive; like the classroom, it is only touched from the
// io_context's one thread, so its handlers never run at once.
class PupilSession : public std::enable_shared_from_this<PupilSession> {
  public:
    PupilSession(Classroom& classroom, tcp::socket socket)
        : classroom_(classroom),
          page_(std::move(socket)),
          quiz_(classroom.io()),
          idle_(classroom.io()),
          tokens_(classroom.limits().key_burst),
          refilled_(std::chrono::steady_clock::now()) {}

    void start(http::request<http::empty_body> request) {
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = classroom_.limits().waiting_limit;
        timeouts.idle_timeout = classroom_.limits().silent_page_limit;
        timeouts.keep_alive_pings = true;
        page_.set_option(timeouts);
        page_.read_message_max(console::page::key_message_limit);
        page_.binary(true);
        page_.async_accept(request, [self = shared_from_this()](error_code error) { self->accepted(error); });
    }

    // Ends the session as the server goes down.
    void stop() { finish(websocket::close_code::going_away); }

  private:
    void accepted(error_code error) {
        if (error) return;
        if (classroom_.stopping()) return finish(websocket::close_code::going_away);
        if (classroom_.full()) {
            outgoing_.clear();
            console::page::append_full(outgoing_);
            last_message_ = true;
            return write(outgoing_.size());
        }
        const PupilProcess process = classroom_.start_pupil();
        if (process.pid < 0) return finish(websocket::close_code::internal_error);
        pid_ = process.pid;
        quiz_.assign(net::generic::seq_packet_protocol(AF_UNIX, 0), process.socket);
        classroom_.pupil_connected(shared_from_this());
        outgoing_.resize(console::page::message_limit + 1);
        wait_idle();
        read_quiz();
        read_page();
    }

    void read_quiz() {
        quiz_.async_receive(net::buffer(outgoing_), quiz_flags_,
                            [self = shared_from_this()](error_code error, std::size_t size) {
                                self->quiz_message(error, size);
                            });
    }

    void quiz_message(error_code error, std::size_t size) {
        if (finished_) return;
        // The quiz process has ended (or sent more than any message can be) without saying so.
        if (error || size == 0 || (quiz_flags_ & MSG_TRUNC) != 0 || size > console::page::message_limit) {
            classroom_.log().error("trivelmandusa: el ejercicio de un alumno (proceso " +
                                   std::to_string(pid_) + ") ha terminado sin acabar; se cierra su sesión");
            return finish(websocket::close_code::internal_error);
        }
        last_message_ =
            static_cast<std::uint8_t>(outgoing_[0]) == static_cast<std::uint8_t>(console::page::Kind::ended);
        write(size);
    }

    void write(std::size_t size) {
        writing_ = true;
        page_.async_write(
            net::buffer(outgoing_.data(), size),
            [self = shared_from_this()](error_code error, std::size_t) { self->written(error); });
    }

    void written(error_code error) {
        writing_ = false;
        if (error) return finish(websocket::close_code::none);
        if (pending_close_) return close_page();
        if (last_message_) return finish(websocket::close_code::normal);
        if (!finished_) read_quiz();
    }

    void read_page() {
        incoming_.clear();
        page_.async_read(incoming_,
                         [self = shared_from_this()](error_code error, std::size_t) { self->key(error); });
    }

    void key(error_code error) {
        if (finished_) return;
        if (error) return finish(websocket::close_code::none);  // closed, or a frame the library refused
        const auto data = incoming_.cdata();
        const std::string_view message(static_cast<const char*>(data.data()), data.size());
        if (!page_.got_text() || !console::page::valid_key_message(message))
            return finish(websocket::close_code::policy_error);
        wait_idle();
        if (take_token()) {
            // A quiz that has stopped reading keys loses the ones that do not fit: MSG_DONTWAIT.
            [[maybe_unused]] const auto sent =
                ::send(quiz_.native_handle(), message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        }
        read_page();
    }

    bool take_token() {
        const auto now = std::chrono::steady_clock::now();
        const std::chrono::duration<double> passed = now - refilled_;
        refilled_ = now;
        const Limits& limits = classroom_.limits();
        tokens_ = std::min(limits.key_burst, tokens_ + passed.count() * limits.keys_per_second);
        if (tokens_ < 1) return false;
        tokens_ -= 1;
        return true;
    }

    void wait_idle() {
        idle_.expires_after(classroom_.limits().idle_limit);
        idle_.async_wait([self = shared_from_this()](error_code error) {
            if (error) return;
            // The page words its notice from the limit the close carries, in seconds.
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(self->classroom_.limits().idle_limit)
                    .count();
            self->finish({websocket::close_code::normal, std::to_string(seconds)});
        });
    }

    // Ends the session once: the quiz process is told to end, the page is closed with that code and reason.
    void finish(const websocket::close_reason& reason) {
        if (finished_) return;
        finished_ = true;
        idle_.cancel();
        if (quiz_.is_open()) {
            error_code ignored;
            quiz_.close(ignored);
        }
        if (pid_ > 0) {
            classroom_.end_pupil(pid_);
            classroom_.pupil_disconnected();
        }
        close_reason_ = reason;
        if (reason.code == websocket::close_code::none || !page_.is_open()) {
            error_code ignored;
            beast::get_lowest_layer(page_).socket().close(ignored);
            return;
        }
        if (writing_) {
            pending_close_ = true;
        } else {
            close_page();
        }
    }

    void close_page() {
        pending_close_ = false;
        page_.async_close(close_reason_, [self = shared_from_this()](error_code) {});
    }

    Classroom& classroom_;
    websocket::stream<beast::tcp_stream> page_;
    packet_socket quiz_;
    net::steady_timer idle_;
    pid_t pid_ = -1;  // the pupil's process, once the session has one: it is then counted as connected
    std::string outgoing_;
    packet_socket::message_flags quiz_flags_ = 0;
    beast::flat_buffer incoming_;
    double tokens_;
    std::chrono::steady_clock::time_point refilled_;
    websocket::close_reason close_reason_;
    bool writing_ = false;
    bool last_message_ = false;
    bool pending_close_ = false;
    bool finished_ = false;
};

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

// One HTTP connection: the page's files, or the hand-over of /sesion to a pupil's session.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(Classroom& classroom, tcp::socket socket)
        : classroom_(classroom), stream_(std::move(socket)) {}

    void read() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(classroom_.limits().request_header_limit));
        stream_.expires_after(classroom_.limits().waiting_limit);
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](error_code error, std::size_t) { self->request(error); });
    }

    void stop() {
        error_code ignored;
        stream_.socket().close(ignored);
    }

  private:
    void request(error_code error) {
        if (error) return stop();
        // Only the header is read: whatever body a request has is never read, and its connection ends.
        const bool body_follows = !parser_->is_done();
        http::request<http::empty_body> request = parser_->release();
        if (body_follows) request.keep_alive(false);
        std::string_view target = request.target();
        target = target.substr(0, target.find('?'));
        if (request.method() != http::verb::get)
            return respond(request, http::status::method_not_allowed, "");
        if (target == "/sesion") {
            if (!websocket::is_upgrade(request) || body_follows)
                return respond(request, http::status::upgrade_required,
                               "Esta dirección es para la página.\n");
            if (!same_host(request[http::field::origin], request[http::field::host]))
                return respond(request, http::status::forbidden,
                               "Solo la página del aula puede abrir sesiones.\n");
            stream_.expires_never();
            std::make_shared<PupilSession>(classroom_, stream_.release_socket())->start(std::move(request));
            return;
        }
        const web::PageFile* file = web::find_page_file(target);
        if (file == nullptr) return respond(request, http::status::not_found, "No existe esa página.\n");
        respond(request, http::status::ok, file->bytes, file->content_type);
    }

    void respond(const http::request<http::empty_body>& request, http::status status, std::string_view body,
                 std::string_view type = "text/plain; charset=utf-8") {
        auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
        response->set(http::field::content_type, type);
        response->set(http::field::cache_control, "no-cache");
        response->set("X-Content-Type-Options", "nosniff");
        if (status == http::status::method_not_allowed) response->set(http::field::allow, "GET");
        if (status == http::status::upgrade_required) response->set(http::field::upgrade, "websocket");
        response->body() = body;
        response->keep_alive(request.keep_alive() && status == http::status::ok);
        response->prepare_payload();
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response](error_code error, std::size_t) {
                              if (error || !response->keep_alive()) {
                                  error_code ignored;
                                  self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                                  return self->stop();
                              }
                              self->read();
                          });
    }

    Classroom& classroom_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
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
            options_.address.c_str(), options_.port, system_error_text(error.value()).c_str());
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
        connections_.remove_if([](const auto& weak) { return weak.expired(); });
        if (error) {
            // Out of descriptors, most likely: try again in a moment instead of spinning on the error.
            log_.error("trivelmandusa: no se pudo aceptar una conexión (" + system_error_text(error.value()) +
                       "); se vuelve a intentar en un momento");
            accept_pause_.expires_after(options_.limits.accept_retry_pause);
            accept_pause_.async_wait([this](error_code cancelled) {
                if (!cancelled) accept();
            });
            return;
        }
        // Connections that are not yet sessions are capped too, so that idle ones cannot pile up.
        if (connections_.size() <
            static_cast<std::size_t>(options_.limits.max_sessions + options_.limits.waiting_connections)) {
            // Each frame goes out at once: waiting to fill a segment would cost a keystroke tens of ms.
            socket.set_option(tcp::no_delay(true), error);
            auto session = std::make_shared<HttpSession>(*this, std::move(socket));
            track(session);
            session->read();
        }
        accept();
    });
}

PupilProcess Classroom::start_pupil() {
    PupilProcess process = start_pupil_process(program_, bank_, options_.pupil_options);
    if (process.pid < 0) {
        log_.error("trivelmandusa: no se pudo empezar el ejercicio de un alumno (" +
                   system_error_text(errno) + ")");
        return process;
    }
    processes_.emplace(process.pid, std::make_unique<net::steady_timer>(io_));
    ++started_;  // shown with the pupil connected, which comes right after
    return process;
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

void Classroom::pupil_connected(const std::shared_ptr<PupilSession>& session) {
    pupils_.remove_if([](const auto& weak) { return weak.expired(); });
    pupils_.push_back(session);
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
    for (const auto& weak : pupils_)
        if (const auto pupil = weak.lock()) pupil->stop();
    for (const auto& weak : connections_)
        if (const auto connection = weak.lock()) connection->stop();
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
    for (const std::string& address : addresses)
        log_.out("  http://" + address + ":" + std::to_string(local.port()) + "/");
    if (addresses.empty()) log_.out("  (esta máquina no tiene ninguna dirección de red aparte de 127.0.0.1)");
    log_.out("Ctrl+C cierra el aula y termina los ejercicios abiertos.");
}

void Classroom::print_status() const {
    log_.status("Alumnos conectados: " + std::to_string(connected_) + " · sesiones empezadas: " +
                std::to_string(started_) + " · terminadas: " + std::to_string(ended_));
}

}  // namespace

int serve(const Options& options) {
    const std::string program = own_program();
    if (program.empty()) {
        std::fputs(
            "trivelmandusa: no se encuentra el propio programa en /proc/self/exe; el aula necesita /proc.\n",
            stderr);
        return 1;
    }
    int bank = -1;
    if (options.bank && (bank = sealed_bank(*options.bank)) < 0) {
        std::fprintf(stderr, "trivelmandusa: no se pudo preparar el banco para los alumnos (%s)\n",
                     system_error_text(errno).c_str());
        return 1;
    }
    // Each pupil costs two descriptors: take all the system allows this process, and say so if too few.
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        const rlim_t needed = 2 * static_cast<rlim_t>(options.limits.max_sessions) +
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
    net::io_context io{1};
    Log log;
    Classroom classroom(io, options, log, program, bank);
    if (!classroom.open()) return 1;
    classroom.run();
    io.run();
    log.out("Aula cerrada.");
    return 0;
}

}  // namespace aula
