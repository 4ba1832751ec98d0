#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// A TCP relay on the loopback address in front of a server, which can lose one reply on purpose: once armed
// with a word, the first message from a client that holds it still reaches the server, but the server's
// answer to it never comes back; both connections are closed instead. That is a network that fails at the
// worst moment, after the server did the work and before the client heard of it.
namespace pg_testing {

class CuttingProxy {
  public:
    explicit CuttingProxy(int server_port) : server_port_(server_port) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 16) != 0)
            throw std::runtime_error("no se puede abrir el relé");
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        if (pipe(stop_) != 0) throw std::runtime_error("no se puede abrir el relé");
        thread_ = std::thread([this] { run(); });
    }
    ~CuttingProxy() {
        const char byte = 0;
        (void)!write(stop_[1], &byte, 1);
        thread_.join();
        for (const Pair& p : pairs_) close_pair(p);
        close(listener_);
        close(stop_[0]);
        close(stop_[1]);
    }
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    int port() const { return port_; }
    void cut_reply_to(std::string word) {
        word_ = std::move(word);
        armed_ = true;
    }
    // True once the armed cut has happened.
    bool cut() const { return !armed_ && cuts_ > 0; }

  private:
    struct Pair {
        int client;
        int server;
        bool swallowing = false;  // the server's next bytes are the reply to lose
    };

    static sockaddr_in loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    static void close_pair(const Pair& p) {
        close(p.client);
        close(p.server);
    }

    void accept_one() {
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = loopback(server_port_);
        if (connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(client);
            close(server);
            return;
        }
        pairs_.push_back({client, server});
    }

    // Relays what one side sent; false when the pair is done with.
    bool relay(Pair& p, bool from_client) {
        char buffer[65536];
        const ssize_t got = read(from_client ? p.client : p.server, buffer, sizeof buffer);
        if (got <= 0) return false;
        const std::string_view bytes(buffer, static_cast<std::size_t>(got));
        if (!from_client && p.swallowing) {
            armed_ = false;
            ++cuts_;
            return false;
        }
        if (from_client && armed_ && bytes.find(word_) != std::string_view::npos) p.swallowing = true;
        return send(from_client ? p.server : p.client, bytes.data(), bytes.size(), MSG_NOSIGNAL) == got;
    }

    void run() {
        for (;;) {
            std::vector<pollfd> watched{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const Pair& p : pairs_) {
                watched.push_back({p.client, POLLIN, 0});
                watched.push_back({p.server, POLLIN, 0});
            }
            if (poll(watched.data(), watched.size(), -1) < 0) continue;
            if (watched[0].revents != 0) return;
            std::vector<Pair> kept;
            for (std::size_t i = 0; i < pairs_.size(); ++i) {
                const bool client_ok = watched[2 + 2 * i].revents == 0 || relay(pairs_[i], true);
                const bool server_ok =
                    client_ok && (watched[3 + 2 * i].revents == 0 || relay(pairs_[i], false));
                if (client_ok && server_ok)
                    kept.push_back(pairs_[i]);
                else
                    close_pair(pairs_[i]);
            }
            pairs_ = std::move(kept);
            if (watched[1].revents != 0) accept_one();
        }
    }

    int server_port_;
    int listener_ = -1;
    int port_ = 0;
    int stop_[2] = {-1, -1};
    std::string word_;
    std::atomic<bool> armed_{false};
    std::atomic<int> cuts_{0};
    std::vector<Pair> pairs_;  // touched by the relay thread only, and after it stops
    std::thread thread_;
};

}  // namespace pg_testing
