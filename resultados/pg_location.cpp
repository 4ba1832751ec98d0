#include "resultados/pg_location.h"

#include <algorithm>
#include <cctype>

namespace resultados {
namespace {

constexpr std::string_view mask = "****";

bool is_url(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

bool is_keyword_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A URL's user information is "user:password@", before the host; its query may say password=... too.
std::string masked_url(std::string_view url) {
    const std::size_t authority = url.find("://") + 3;
    const std::size_t path = std::min(url.find_first_of("/?", authority), url.size());
    std::string out(url.substr(0, authority));
    std::string_view host = url.substr(authority, path - authority);
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) {
        const std::string_view user = host.substr(0, at);
        const std::size_t colon = user.find(':');
        out.append(user.substr(0, colon));
        if (colon != std::string_view::npos) out.append(":").append(mask);
        host.remove_prefix(at);
    }
    out.append(host);
    std::string_view rest = url.substr(path);
    // Each piece of what is left starts at '/', '?' or '&': only a query's password= is hidden.
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find_first_of("?&", 1), rest.size());
        const std::string_view piece = rest.substr(0, end);
        if (piece[0] != '/' && piece.substr(1).starts_with("password="))
            out.append(piece.substr(0, 10)).append(mask);
        else
            out.append(piece);
        rest.remove_prefix(end);
    }
    return out;
}

// libpq's form: keyword = value pairs, a value bare or in single quotes with backslash escapes.
std::string masked_keywords(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t keyword = i;
        while (i < text.size() && is_keyword_char(text[i])) ++i;
        const bool password = text.substr(keyword, i - keyword) == "password";
        while (i < text.size() && (is_space(text[i]) || text[i] == '=')) ++i;
        out.append(text.substr(keyword, i - keyword));
        const std::size_t value = i;
        if (i < text.size() && text[i] == '\'') {
            for (++i; i < text.size() && text[i] != '\''; ++i)
                if (text[i] == '\\') ++i;
            i = std::min(i + 1, text.size());
        } else {
            while (i < text.size() && !is_space(text[i])) ++i;
        }
        out.append(password ? mask : text.substr(value, i - value));
        const std::size_t gap = i;
        while (i < text.size() && is_space(text[i])) ++i;
        out.append(text.substr(gap, i - gap));
        if (i == keyword) ++i;  // a character that starts nothing: never loop on it
    }
    return out;
}

}  // namespace

bool is_postgres_location(std::string_view location) {
    if (is_url(location)) return true;
    // key=value: a keyword, maybe spaces, and '='. A file's path has a '/' or a '.' before any '='.
    std::size_t i = 0;
    while (i < location.size() && is_space(location[i])) ++i;
    const std::size_t keyword = i;
    while (i < location.size() && is_keyword_char(location[i])) ++i;
    if (i == keyword) return false;
    while (i < location.size() && is_space(location[i])) ++i;
    return i < location.size() && location[i] == '=';
}

std::string masked_location(std::string_view location) {
    return is_url(location) ? masked_url(location) : masked_keywords(location);
}

}  // namespace resultados
