#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>

#include "aula/beast.h"
#include "aula/frame_meter.h"

// A page's TCP socket with its incoming frames metered: what the WebSocket reads passes through unchanged,
// and once the page has gone past a bound `over` is told (once) and every later read fails, so that the
// library stops taking in what the page sends.
namespace aula {

class MeteredSocket {
  public:
    using executor_type = names::tcp::socket::executor_type;
    using next_layer_type = names::tcp::socket;

    MeteredSocket(names::tcp::socket socket, FrameBounds bounds)
        : socket_(std::move(socket)), meter_(bounds) {}

    executor_type get_executor() { return socket_.get_executor(); }
    names::tcp::socket& next_layer() { return socket_; }
    const names::tcp::socket& next_layer() const { return socket_; }

    // Heard, on the socket's thread, the first time the page goes past a bound.
    void when_over(std::function<void()> over) { over_ = std::move(over); }
    // Bytes the page sent that were read before the socket was handed over (behind its upgrade request).
    void already_read(std::span<const std::uint8_t> bytes) { check(bytes); }
    // Whether a message begun has taken longer than it may.
    void look_at_time() {
        if (!refusing_ && meter_.over(FrameMeter::Clock::now())) refuse();
    }

    template <typename Buffers, typename Handler>
    auto async_read_some(const Buffers& buffers, Handler&& handler) {
        return names::net::async_initiate<Handler, void(boost::system::error_code, std::size_t)>(
            [this](auto done, const Buffers& into) {
                auto executor = names::net::get_associated_executor(done, socket_.get_executor());
                if (refusing_)
                    return names::net::post(executor, [done = std::move(done)]() mutable {
                        std::move(done)(boost::system::error_code(names::net::error::connection_aborted), 0);
                    });
                socket_.async_read_some(
                    into, names::net::bind_executor(executor, [this, into, done = std::move(done)](
                                                                  boost::system::error_code error,
                                                                  std::size_t size) mutable {
                        std::size_t left = size;
                        for (auto buffer = names::net::buffer_sequence_begin(into);
                             left > 0 && buffer != names::net::buffer_sequence_end(into); ++buffer) {
                            const names::net::mutable_buffer part = *buffer;
                            const std::size_t here = std::min(left, part.size());
                            check({static_cast<const std::uint8_t*>(part.data()), here});
                            left -= here;
                        }
                        std::move(done)(error, size);
                    }));
            },
            handler, buffers);
    }

    template <typename Buffers, typename Handler>
    auto async_write_some(const Buffers& buffers, Handler&& handler) {
        return socket_.async_write_some(buffers, std::forward<Handler>(handler));
    }

  private:
    void check(std::span<const std::uint8_t> bytes) {
        if (!refusing_ && !meter_.feed(bytes, FrameMeter::Clock::now())) refuse();
    }
    void refuse() {
        refusing_ = true;
        if (over_) names::net::post(socket_.get_executor(), std::exchange(over_, {}));
    }

    names::tcp::socket socket_;
    FrameMeter meter_;
    std::function<void()> over_;
    bool refusing_ = false;
};

// How the WebSocket ends the connection: as its socket's.
inline void teardown(names::beast::role_type role, MeteredSocket& socket, boost::system::error_code& error) {
    names::websocket::teardown(role, socket.next_layer(), error);
}

template <typename Handler>
void async_teardown(names::beast::role_type role, MeteredSocket& socket, Handler&& handler) {
    names::websocket::async_teardown(role, socket.next_layer(), std::forward<Handler>(handler));
}

}  // namespace aula
