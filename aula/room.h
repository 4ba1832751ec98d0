#pragma once

#include <sys/types.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "aula/beast.h"
#include "aula/classroom.h"
#include "aula/connections.h"
#include "aula/host_names.h"
#include "aula/log.h"
#include "aula/pupil_process.h"
#include "aula/token_bucket.h"

// The server's inside, shared by its sessions: the classroom and the threads its sessions run on.
namespace aula {

using namespace names;
using error_code = beast::error_code;
using packet_socket = net::generic::seq_packet_protocol::socket;

class Classroom;
class PupilSession;

// A connection's place in the classroom's table of connections, held by whichever session has the
// connection now and given back, on the classroom's thread, when that session is gone.
class Ticket {
  public:
    Ticket() = default;
    Ticket(Classroom& classroom, ConnectionTable::Id id) : classroom_(&classroom), id_(id) {}
    Ticket(Ticket&& other) noexcept : classroom_(other.classroom_), id_(std::exchange(other.id_, 0)) {}
    Ticket& operator=(Ticket&& other) noexcept;
    ~Ticket() { release(); }
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

    ConnectionTable::Id id() const { return id_; }
    // The live session it stood for has ended: its connection, closing, may make room again.
    void closing() const;

  private:
    void release();

    Classroom* classroom_ = nullptr;
    ConnectionTable::Id id_ = 0;
};

// The threads that relay the sessions, each with an io_context of its own: a session lives on one of
// them from its handshake to its close, so its handlers never run at once and it needs no strand.
class IoThreads {
  public:
    explicit IoThreads(int count);
    ~IoThreads();
    IoThreads(const IoThreads&) = delete;
    IoThreads& operator=(const IoThreads&) = delete;

    net::io_context& next();  // in turn
    // Stops the threads and drops what their sessions still hold; done once the classroom has closed.
    void stop();
    std::size_t size() const { return contexts_.size(); }

  private:
    std::vector<std::unique_ptr<net::io_context>> contexts_;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards_;
    std::vector<std::thread> threads_;
    std::size_t turn_ = 0;
};

// What every connection shares: the options, the table of connections, the pupils' processes, the
// counts on the status line. It runs on the main io_context's one thread and is only touched from it:
// the HTTP sessions run there too, and the pupils' sessions, on their own threads, post to it.
class Classroom {
  public:
    Classroom(net::io_context& io, IoThreads& threads, const Options& options, Log& log, std::string program,
              int bank);

    bool open();
    void run();

    net::io_context& io() { return io_; }
    // Read-only once the server runs: any thread may read them.
    const Limits& limits() const { return options_.limits; }
    const HostNames& host_names() const { return host_names_; }
    Log& log() { return log_; }
    bool stopping() const { return stopping_; }

    // The address a request's pupil is told apart by: a trusted proxy's X-Forwarded-For, or the peer's.
    std::string client_address(const tcp::endpoint& peer, const http::request_header<>& request) const;
    // Whether that client may open a session now: the room, the client's share and the rates allow it.
    bool admit(const std::string& client);
    // Starts an admitted client's quiz and hands the connection to its session on one of the threads;
    // early holds the request's bytes when the page sent more right behind it. False if no quiz started.
    bool start_session(tcp::socket& socket, Ticket& ticket, const std::string& client,
                       const http::request<http::empty_body>& request, const std::string& early);
    // Tells the page, here on the classroom's thread, that it cannot have a session now.
    void tell_full(tcp::socket& socket, Ticket& ticket, const http::request<http::empty_body>& request,
                   const std::string& early);

    // What the sessions tell it, on its thread.
    void session_ended(pid_t pid, const std::string& client);
    void connection_closing(ConnectionTable::Id id) { connections_.set_live(id, false); }
    void connection_gone(ConnectionTable::Id id) { connections_.remove(id); }

  private:
    void accept();
    void accepted(tcp::socket socket);
    void wait_for_children();
    void reap();
    // Tells the process to end and kills it if it has not within the grace time.
    void end_pupil(pid_t pid);
    void shut_down();
    void maybe_done();
    void print_addresses() const;
    void print_status() const;
    bool trusted(const net::ip::address& address) const;

    net::io_context& io_;
    IoThreads& threads_;
    Options options_;
    Log& log_;
    std::string program_;
    int bank_;  // the teacher's bank, sealed, or -1 for the program's own questions
    HostNames host_names_;
    std::vector<net::ip::address> proxies_;
    tcp::acceptor acceptor_;
    net::steady_timer accept_pause_;
    net::signal_set signals_;
    net::signal_set children_;
    net::steady_timer last_resort_;
    ConnectionTable connections_;
    std::map<pid_t, std::unique_ptr<net::steady_timer>> processes_;  // started and not yet reaped
    // The live sessions, to close as the server goes down, each by a post to its own thread.
    std::list<std::pair<std::weak_ptr<PupilSession>, net::any_io_executor>> pupils_;
    std::map<std::string, int> sessions_from_;  // live sessions per client
    TokenBucket new_sessions_;
    std::map<std::string, TokenBucket> new_sessions_from_;
    int connected_ = 0;
    int started_ = 0;
    int ended_ = 0;
    bool stopping_ = false;
};

}  // namespace aula
