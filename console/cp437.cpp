/*
 * Decodes UTF-8 one character at a time into code page 437 bytes, skipping NUL and malformed
 * sequences too.
 */
#include "console/cp437.h"

namespace console {

std::string cp437_from_utf8(std::string_view utf8) {
    std::string result;
    for (std::size_t at = 0; at < utf8.size();) {
        const int code = cp437_code(next_code_point(utf8, at));
        if (code > 0) result.push_back(static_cast<char>(code));
    }
    return result;
}

}  // namespace console
