#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "aula/room.h"

namespace aula {

// One HTTP connection: the page's files, or the hand-over of /sesion to a pupil's session. It runs on
// the classroom's thread. Its requests, keep-alive ones included, must all be over within the waiting
// limit counted from the connection's accept: it is then closed, unless it has become a session.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(Classroom& classroom, tcp::socket socket);

    void start(Ticket ticket);
    // Drops the connection at once, to make room or as the server goes down.
    void stop();

  private:
    void read();
    void parse();
    void request();
    void upgrade(http::request<http::empty_body>& request);
    void refuse(http::status status, std::string_view body, unsigned version = 11);
    void respond(const http::request<http::empty_body>& request, http::status status, std::string_view body,
                 std::string_view type = "text/plain; charset=utf-8");
    void send(std::shared_ptr<http::response<http::string_body>> response);
    void linger();
    void drain();

    Classroom& classroom_;
    beast::tcp_stream stream_;
    Ticket ticket_;
    beast::flat_buffer buffer_;
    std::size_t parsed_ = 0;  // of the buffer's bytes, those the parser has taken
    std::optional<http::request_parser<http::empty_body>> parser_;
};

}  // namespace aula
