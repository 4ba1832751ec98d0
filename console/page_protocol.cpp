/*
 * Builds the bytes of the messages exchanged with the page. Each appender adds to the caller's
 * string without clearing it: a kind byte first, then the body. No total length is written, so the
 * transport must keep message boundaries. An announcement can also ride at the end of a cells
 * message, after a mark byte.
 */
#include "console/page_protocol.h"

#include <algorithm>

#include "console/cp437.h"
#include "console/palette.h"

namespace console::page {

namespace {

void append_byte(std::uint8_t byte, std::string& out) { out.push_back(static_cast<char>(byte)); }

// Low byte first: 0x1234 goes out as 34 12.
void append_u16(std::uint16_t value, std::string& out) {
    append_byte(static_cast<std::uint8_t>(value & 0xFF), out);
    append_byte(static_cast<std::uint8_t>(value >> 8), out);
}

}  // namespace

void append_hello(std::string& out) {
    append_byte(static_cast<std::uint8_t>(Kind::hello), out);
    append_byte(version, out);
    for (const char32_t glyph : cp437_glyphs) append_u16(static_cast<std::uint16_t>(glyph), out);
    for (const Rgb& colour : classic_palette)
        for (const int channel : {colour.red, colour.green, colour.blue})
            append_byte(static_cast<std::uint8_t>(channel), out);
}

// Each run is row, column, attribute and length, then its characters, with positions sent 0-based.
// If row 1 changes from ABCD to AXYD in one attribute, the run is 0, 1, attribute, 2, X, Y.
void append_cells(const CellScreen* previous, const CellScreen& next, std::string& out) {
    const std::size_t start = out.size();
    append_byte(static_cast<std::uint8_t>(Kind::cells), out);
    for (int row = 1; row <= CellScreen::rows; ++row) {
        int column = 1;
        while (column <= CellScreen::columns) {
            const Cell first = next.at(column, row);
            if (previous != nullptr && previous->at(column, row) == first) {
                ++column;
                continue;
            }
            int end = column + 1;
            // A run stops at a change of attribute or at an unchanged cell; the outer loop then
            // looks at that cell afresh.
            while (end <= CellScreen::columns && next.at(end, row).attribute == first.attribute &&
                   (previous == nullptr || !(previous->at(end, row) == next.at(end, row))))
                ++end;
            append_byte(static_cast<std::uint8_t>(row - 1), out);
            append_byte(static_cast<std::uint8_t>(column - 1), out);
            append_byte(first.attribute, out);
            append_byte(static_cast<std::uint8_t>(end - column), out);
            for (int c = column; c < end; ++c) append_byte(next.at(c, row).character, out);
            column = end;
        }
    }
    // Only the kind byte was written, so it is taken back: PageDevice reads an empty frame as
    // nothing to send.
    if (out.size() == start + 1) out.resize(start);
}

CursorLook cursor_look(CursorShape shape) {
    if (!shape.visible()) return CursorLook::hidden;
    return shape.underline() ? CursorLook::underline : CursorLook::block;
}

void append_cursor(const CellScreen& screen, std::string& out) {
    append_byte(static_cast<std::uint8_t>(Kind::cursor), out);
    // Clamped before the 1 is subtracted, so a column of 0 gives 0 rather than wrapping to 255.
    append_byte(static_cast<std::uint8_t>(std::clamp(screen.cursor_column(), 1, CellScreen::columns) - 1),
                out);
    append_byte(static_cast<std::uint8_t>(std::clamp(screen.cursor_row(), 1, CellScreen::rows) - 1), out);
    append_byte(static_cast<std::uint8_t>(cursor_look(screen.cursor_shape())), out);
}

void append_tone(int hertz, std::uint16_t milliseconds, std::string& out) {
    append_byte(static_cast<std::uint8_t>(Kind::tone), out);
    // Clamped because a bare cast would wrap: 70000 would become 4464, and here becomes 65535.
    append_u16(static_cast<std::uint16_t>(std::clamp(hertz, 0, 0xFFFF)), out);
    append_u16(milliseconds, out);
}

void append_ended(int status, std::string& out) {
    append_byte(static_cast<std::uint8_t>(Kind::ended), out);
    // Keeps the low eight bits: -1 is sent as 255.
    append_byte(static_cast<std::uint8_t>(status & 0xFF), out);
}

void append_full(std::string& out) { append_byte(static_cast<std::uint8_t>(Kind::full), out); }

void append_admitted(std::string_view token, std::string_view name, std::string_view class_name,
                     std::string& out) {
    append_byte(static_cast<std::uint8_t>(Kind::admitted), out);
    out += token;
    out += '\n';
    out += name;
    out += '\n';
    out += class_name;
}

void append_refused(std::string_view reason, std::string& out) {
    append_byte(static_cast<std::uint8_t>(Kind::refused), out);
    out += reason;
}

void append_expelled(std::string& out) { append_byte(static_cast<std::uint8_t>(Kind::expelled), out); }

void append_announcement(std::string_view text, std::string& out) {
    append_byte(static_cast<std::uint8_t>(Kind::announcement), out);
    out.append(text.substr(0, announcement_limit));
}

// Needs a cells message already in the string, since it adds no kind byte; PageDevice uses
// append_announcement when no frame is held.
void append_announcement_to_cells(std::string_view text, std::string& cells) {
    append_byte(announcement_mark, cells);
    cells.append(text.substr(0, announcement_limit));
}

bool valid_key_message(std::string_view message) {
    if (message.empty() || message.size() > key_message_limit) return false;
    for (std::size_t at = 0; at < message.size();) {
        const std::size_t length = utf8_length_at(message, at);
        // A length of 0 must end the loop, or it would never advance.
        if (length == 0) return false;
        at += length;
    }
    return true;
}

}  // namespace console::page
