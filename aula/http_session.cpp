#include <algorithm>
#include <string>
#include <utility>

#include "aula/http_response.h"
#include "aula/server_core.h"
#include "aula/teacher_page.h"
#include "web/page_files.h"

namespace aula {

namespace {

// Beast's WebSocket reads a handshake it is handed from a buffer of this size: a request with bytes behind
// it must fit there whole.
constexpr std::size_t early_bytes_limit = 1536;

}  // namespace

// The buffer's maximum is the longest header plus the early bytes: 8192 + 1536 = 9728 by default.
HttpSession::HttpSession(Classroom& classroom, tcp::socket socket)
    : classroom_(classroom),
      stream_(std::move(socket)),
      buffer_(classroom.limits().request_header_limit + early_bytes_limit) {}

void HttpSession::start(Ticket ticket) {
    ticket_ = std::move(ticket);
    // Once for the connection: a keep-alive request does not set it again.
    stream_.expires_after(classroom_.limits().waiting_limit);
    read();
}

// Closing makes a pending read or write end with an error, whose handler calls this again; the
// second close changes nothing.
void HttpSession::stop() {
    error_code ignored;
    stream_.socket().close(ignored);
}

// A parser serves one message only, so each request gets a new one. parse() runs before any
// reading because the next request may already be in the buffer.
void HttpSession::read() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(classroom_.limits().request_header_limit));
    parsed_ = 0;
    parse();
}

// The header is parsed where it was read, so that the bytes behind it stay in the buffer for the
// WebSocket.
void HttpSession::parse() {
    if (buffer_.size() > parsed_) {
        const auto data = buffer_.cdata();
        error_code error;
        parsed_ += parser_->put(
            net::buffer(static_cast<const char*>(data.data()) + parsed_, data.size() - parsed_), error);
        if (error == http::error::header_limit) return refuse(http::status::request_header_fields_too_large);
        if (error && error != http::error::need_more) return refuse(http::status::bad_request);
        if (parser_->is_header_done()) return request();
    }
    const std::size_t room = std::min<std::size_t>(buffer_.max_size() - buffer_.size(), 4096);
    if (room == 0) return refuse(http::status::request_header_fields_too_large);
    stream_.async_read_some(buffer_.prepare(room),
                            [self = shared_from_this()](error_code error, std::size_t size) {
                                self->buffer_.commit(size);
                                if (error) return self->stop();
                                self->ticket_.idle(false);
                                self->parse();
                            });
}

void HttpSession::request() {
    // Only the header is read: whatever body a request has is never read, and its connection ends.
    const bool body_follows = !parser_->is_done();
    http::request<http::empty_body> request = parser_->release();
    if (body_follows) request.keep_alive(false);
    // Behind the proxy the connection counts as the computer's its request is for.
    error_code error;
    if (const tcp::endpoint peer = stream_.socket().remote_endpoint(error);
        !error && classroom_.behind_proxy(peer))
        ticket_.forwarded_for(classroom_.client_address(peer, request));
    if (request.version() >= 11 && request.find(http::field::host) == request.end())
        return respond(request, http::status::bad_request, "Falta la cabecera Host.\n");
    if (!classroom_.host_names().accepts(request[http::field::host]))
        return respond(request, http::status::misdirected_request, "Este servidor no atiende ese nombre.\n");
    std::string_view target = request.target();
    target = target.substr(0, target.find('?'));
    if (TeacherPage::wants(target)) return ask_teacher_page(request);
    const bool head = request.method() == http::verb::head;
    if (request.method() != http::verb::get && !head)
        return respond(request, http::status::method_not_allowed, "");
    if (target == "/sesion") {
        if (head || !websocket::is_upgrade(request) || body_follows)
            return respond(request, http::status::upgrade_required, "Esta dirección es para la página.\n");
        if (!same_origin(request[http::field::origin], request[http::field::host]))
            return respond(request, http::status::forbidden,
                           "Solo la página del aula puede abrir sesiones.\n");
        return upgrade(request);
    }
    if (target == "/profesor") target = "/profesor.html";
    const web::PageFile* file = web::find_page_file(target);
    if (file == nullptr) return respond(request, http::status::not_found, "No existe esa página.\n");
    respond(request, http::status::ok, file->bytes, file->content_type);
}

void HttpSession::upgrade(http::request<http::empty_body>& request) {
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
    // From its upgrade on, a page introducing its pupil is the last to be closed to make room.
    ticket_.introducing(true);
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
void HttpSession::refuse(http::status status) {
    http::request<http::empty_body> request(http::verb::get, "/", 11);
    request.keep_alive(false);
    respond(request, status,
            status == http::status::bad_request ? "La petición no está bien escrita.\n"
                                                : "La petición es demasiado larga.\n");
}

void HttpSession::respond(const http::request<http::empty_body>& request, http::status status,
                          std::string_view body, std::string_view type) {
    auto response = std::make_shared<http::response<http::string_body>>(
        http_response(request, status, std::string(body), type, Caching::revalidate));
    if (status == http::status::method_not_allowed) response->set(http::field::allow, "GET, HEAD");
    if (status == http::status::upgrade_required) response->set(http::field::upgrade, "websocket");
    response->keep_alive(request.keep_alive() && status == http::status::ok);
    send(std::move(response));
}

// The teacher's page answers on its own time (a report read from the store): back on this loop then.
void HttpSession::ask_teacher_page(const http::request<http::empty_body>& request) {
    error_code error;
    const auto peer = stream_.socket().remote_endpoint(error);
    if (error) return stop();
    stream_.expires_never();
    // Behind the proxy, each computer's wrong keys are its own, not the proxy's for everyone.
    classroom_.teacher().serve(request, classroom_.client_address(peer, request),
                               [self = shared_from_this()](TeacherPage::Response response) {
                                   auto shared = std::make_shared<TeacherPage::Response>(std::move(response));
                                   net::post(self->stream_.get_executor(),
                                             [self, shared] { self->send(shared); });
                               });
}

void HttpSession::send(std::shared_ptr<http::response<http::string_body>> response) {
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response](error_code error, std::size_t) {
                          if (error) return self->stop();
                          if (!response->keep_alive()) return self->linger();
                          self->buffer_.consume(self->parsed_);
                          self->ticket_.idle(true);
                          self->read();
                      });
}

// Closes after the response has gone: what the client still sends is read and dropped until it closes
// too (or for a moment), since closing with bytes unread would reset the connection and could lose it.
void HttpSession::linger() {
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::chrono::seconds(1));
    drain();
}

void HttpSession::drain() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(std::min<std::size_t>(buffer_.max_size(), 4096)),
                            [self = shared_from_this()](error_code error, std::size_t) {
                                if (error) return self->stop();
                                self->drain();
                            });
}

}  // namespace aula
