#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gift/text.h"

// The text of a statement or an answer as a pupil reads it: GIFT's escapes, HTML and markdown taken out.
namespace gift {

// As the file says with a tag ("[html]"...); automatic is Moodle's own format, which reads HTML when the
// text has tags in it.
enum class Format { automatic, plain, markdown, html };

struct FormatTag {
    Format format;
    std::size_t length;
};

// The length of a blank at text[i], counting the no-break and thin spaces an editor puts in; 0 if none.
std::size_t blank_length(std::string_view text, std::size_t i);

// The format tag at bytes[i], if there is one.
std::optional<FormatTag> format_tag(std::string_view bytes, std::size_t i);

// The first unescaped occurrence of a text in [from, end) of bytes, or end.
std::size_t find_unescaped(std::string_view bytes, std::size_t from, std::size_t end, std::string_view what);

struct Decoded {
    // The rows its breaks make (one, for an answer), without the blanks and soft breaks at its ends.
    std::vector<Text> rows;
    // What in it the screen cannot show, as a message names it ("una imagen («<img>»)"), or empty; and where.
    std::string unshowable;
    Place unshowable_at;
};

// Bytes [from, end) of a block as text in a format. A fault in the text itself (an HTML tag left open, an
// unknown entity) is reported, and then there is nothing.
std::optional<Decoded> decode(const Text& block, std::size_t from, std::size_t end, Format format,
                              bool one_row, Diagnostics& diagnostics);

}  // namespace gift
