#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/cell_screen.h"

// The messages between a pupil's quiz process and the page in the browser (aula/PROTOCOL.md): the bytes of
// each message, built here only, for the page's device and for the server.
namespace console::page {

inline constexpr std::uint8_t version = 3;

enum class Kind : std::uint8_t {
    hello = 0x01,
    cells = 0x02,
    cursor = 0x03,
    tone = 0x04,
    ended = 0x05,
    full = 0x06,
    announcement = 0x07,
    admitted = 0x08,
    refused = 0x09,
    expelled = 0x0A,
};

enum class CursorLook : std::uint8_t { hidden = 0, underline = 1, block = 2 };

// A page plays a tone this long until the next tone message.
inline constexpr std::uint16_t until_next_tone = 0xFFFF;
// The longest a key message may be: the longest key a terminal sends for the keys the quiz reads, a touch
// at a cell (an SGR mouse report, "\x1b[<0;80;25M") among them.
inline constexpr std::size_t key_message_limit = 16;
// The longest text of one announcement: a question screen's texts fit several times over.
inline constexpr std::size_t announcement_limit = 1024;
// In a cells message, this byte where a run's row would be: the rest is the frame's announcement.
inline constexpr std::uint8_t announcement_mark = 0xFF;
// The runs of a cells message are at most this long, kind byte included: every cell in a run of its own.
inline constexpr std::size_t cells_limit = 1 + CellScreen::cell_count * 5;
// The largest message the quiz process sends: the runs, and the announcement after its mark.
inline constexpr std::size_t message_limit = cells_limit + 1 + announcement_limit;
// The close code of a page whose quiz another page (with the same token) has taken.
inline constexpr std::uint16_t taken_elsewhere_code = 4001;

// The page's first message, who the pupil is, is at most this long.
inline constexpr std::size_t introduction_limit = 256;
// The server's word to a quiz process that a page has come back, to be sent everything again: no key
// message is this byte, which is not UTF-8.
inline constexpr char page_again = '\xFF';

// Each appends one whole message to out.
void append_hello(std::string& out);
// The cells of `next` that differ from `previous` (all of them when previous is null), in runs of one
// attribute on one row; nothing at all when no cell differs.
void append_cells(const CellScreen* previous, const CellScreen& next, std::string& out);
void append_cursor(const CellScreen& screen, std::string& out);
void append_tone(int hertz, std::uint16_t milliseconds, std::string& out);
void append_ended(int status, std::string& out);
void append_full(std::string& out);
// Text in code page 437, at most announcement_limit bytes (any more are left out).
void append_announcement(std::string_view text, std::string& out);
// The same text at the end of the cells message in out, so that a frame and what is said of it are one
// message.
void append_announcement_to_cells(std::string_view text, std::string& cells);
void append_admitted(std::string_view token, std::string_view name, std::string_view class_name,
                     std::string& out);
void append_refused(std::string_view reason, std::string& out);
void append_expelled(std::string& out);

CursorLook cursor_look(CursorShape shape);

// A key message as the page must send it: one to key_message_limit bytes of valid UTF-8.
bool valid_key_message(std::string_view message);

}  // namespace console::page
