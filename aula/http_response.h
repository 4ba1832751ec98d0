#pragma once

#include <string>
#include <string_view>

#include "aula/beast.h"

namespace aula {

inline constexpr std::string_view plain_text = "text/plain; charset=utf-8";

// What a cache may do with an answer: keep it but ask again before each use (the page's files), or never
// keep it (pupils' names and results, which are personal data).
enum class Caching { revalidate, never };

// The server's one way to answer over HTTP: the body with its type and caching, the headers every answer
// carries, the request's keep-alive, and for a HEAD the length the body would have, without the body.
names::http::response<names::http::string_body> http_response(
    const names::http::request<names::http::empty_body>& request, names::http::status status,
    std::string body, std::string_view type, Caching caching);

}  // namespace aula
