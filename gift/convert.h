#pragma once

#include <optional>
#include <string_view>

#include "gift/text.h"

namespace gift {

// The text of a file without its byte order mark, or nothing (and an error at the first bad byte) when
// the file is not UTF-8.
std::optional<std::string_view> checked_utf8(std::string_view bytes, Diagnostics& diagnostics);

struct Conversion {
    Text text;
    std::string unshowable;  // the first character without a glyph, as a message names it, or empty
    Place unshowable_at;
};

// Code page 437 for the screen: typographic forms folded to plain ones ("€" to "EUR"), capitals without a
// glyph to the plain capital (a warning, about the question named, if any); any other character without a
// glyph is left out of the text.
Conversion to_cp437(const Text& utf8, Diagnostics& diagnostics, std::string_view question = {});
// A name with such a character is an error; a question with one is left out.
ParsedBank to_cp437(const ParsedBank& utf8, Diagnostics& diagnostics);

// The UTF-8 form of code page 437 text, as the screen shows it.
std::string from_cp437(std::string_view cp437);

}  // namespace gift
