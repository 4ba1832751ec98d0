/*
 * Builds an answer from the request's version, method and keep-alive, and returns it by value so
 * that the caller can still change its headers before sending.
 */
#include "aula/http_response.h"

#include <utility>

namespace aula {

using namespace names;

http::response<http::string_body> http_response(const http::request<http::empty_body>& request,
                                                http::status status, std::string body, std::string_view type,
                                                Caching caching) {
    http::response<http::string_body> response(status, request.version());
    response.set(http::field::content_type, type);
    response.set(http::field::cache_control, caching == Caching::never ? "no-store" : "no-cache");
    response.set("X-Content-Type-Options", "nosniff");
    response.keep_alive(request.keep_alive());
    if (request.method() == http::verb::head) {
        // The body stays empty here, so its length is set by hand: 1200 bytes give Content-Length
        // 1200, where prepare_payload would count the empty body.
        response.content_length(body.size());
    } else {
        response.body() = std::move(body);
        response.prepare_payload();
    }
    return response;
}

}  // namespace aula
