#pragma once

// Boost 1.74's Asio uses std::exchange without including <utility>, so it comes first.
// clang-format off
#include <utility>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
// clang-format on

// The short names the server, its tests and its benchmark use for Beast and Asio.
namespace aula::names {
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
}  // namespace aula::names
