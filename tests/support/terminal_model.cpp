/*
 * Replays terminal output onto a grid of cells and compares that grid with the text-mode screen it
 * should show. feed() is a state machine that takes one byte at a time and keeps its state between
 * calls, so a sequence may be split across them. Text goes to print(), and completed sequences go
 * to csi_final() or escape_final(), which move the cursor, erase cells or change the pen used for
 * later text. What the model does not know is counted in unknown_sequences instead of throwing, so
 * a test can demand a count of zero. differences() then translates character codes and colours and
 * lists the cells that do not match.
 */
#include "terminal_model.h"

#include <algorithm>
#include <array>
#include <sstream>

#include "console/cp437.h"

namespace {

// Text mode has blue in bit 0 and red in bit 2, and ANSI has them the other way round, so 1
// becomes 4 and 3 becomes 6. Green, in bit 1, stays.
constexpr std::array<int, 8> ansi_order = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::array<int, 16> classic_rgb = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                             0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                             0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The DEC special graphics set, for the bytes 0x60-0x7E while it is selected.
char32_t dec_graphic(unsigned char byte) {
    // 31 glyphs, one for each byte from 0x60 to 0x7E. For example 'q' is 0x71, index 17, the
    // horizontal line U+2500. Other bytes come back unchanged.
    static constexpr char32_t glyphs[] =
        U"\u25C6\u2592\u2409\u240C\u240D\u240A\u00B0\u00B1\u2424\u240B\u2518"
        U"\u2510\u250C\u2514\u253C\u23BA\u23BB\u2500\u23BC\u23BD\u251C\u2524"
        U"\u2534\u252C\u2502\u2264\u2265\u03C0\u2260\u00A3\u00B7";
    return byte >= 0x60 && byte <= 0x7E ? glyphs[byte - 0x60] : byte;
}

}  // namespace

TerminalModel::TerminalModel(int columns, int rows)
    : row_written(static_cast<std::size_t>(rows)),
      columns_(columns),
      rows_(rows),
      cells_(static_cast<std::size_t>(columns * rows)) {}

// What an erased cell becomes. With background colour erase it takes the pen's colours but never
// its reverse.
TerminalModel::Cell TerminalModel::blank() const {
    return background_colour_erase ? Cell{U' ', pen_.foreground, pen_.background, false} : Cell{};
}

// A missing parameter and a zero both give the fallback, as terminals do: ESC [ C and ESC [ 0 C
// each move one column.
int TerminalModel::parameter(std::size_t index, int fallback) const {
    return index < numbers_.size() && numbers_[index] > 0 ? numbers_[index] : fallback;
}

// print() and the erasing cases index the cells without a check of their own, so the cursor has to
// be brought back inside after each movement by a sequence.
void TerminalModel::clamp_cursor() {
    cursor_column = std::clamp(cursor_column, 0, columns_ - 1);
    cursor_row = std::clamp(cursor_row, 0, rows_ - 1);
}

void TerminalModel::feed(std::string_view bytes) {
    for (const char signed_byte : bytes) {
        // Plain char may be signed, and then bytes from 0x80 up would be negative and fail the
        // range checks below.
        const auto byte = static_cast<unsigned char>(signed_byte);
        switch (state_) {
            case State::ground:
                // Each continuation byte of UTF-8 adds six bits, and the glyph is printed when the
                // last one arrives.
                if (continuation_left_ > 0 && (byte & 0xC0) == 0x80) {
                    code_point_ = (code_point_ << 6) | (byte & 0x3F);
                    if (--continuation_left_ == 0) print(code_point_);
                } else if (byte >= 0xC0) {
                    continuation_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
                    // Keeps the lead byte's payload bits. For é, C3 A9: one byte is left to come,
                    // 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 is 0xE9.
                    code_point_ = byte & (0x3F >> continuation_left_);
                } else if (byte == 0x1B) {
                    state_ = State::escape;
                } else if (byte < 0x20 || byte == 0x7F) {
                    control(byte);
                } else if (byte < 0x80) {
                    // The line drawing set replaces only single-byte characters; those that come
                    // as UTF-8 are printed as they are.
                    print(line_drawing ? dec_graphic(byte) : byte);
                } else {
                    ++unknown_sequences;  // a stray continuation byte
                }
                break;
            case State::escape:
                if (byte == '[') {
                    state_ = State::csi;
                    // Clears what the previous sequence left. The numbers are cleared later, when
                    // the final byte is read.
                    parameters_.clear();
                    private_marker_ = 0;
                    intermediate_ = 0;
                } else if (byte == '(') {
                    state_ = State::charset;
                } else {
                    state_ = State::ground;
                    escape_final(byte);
                }
                break;
            case State::charset:
                state_ = State::ground;
                repeatable_.reset();
                if (byte == '0' || byte == 'B') {
                    line_drawing = byte == '0';
                } else {
                    ++unknown_sequences;
                }
                break;
            case State::csi:
                if (byte >= 0x30 && byte <= 0x3F) {
                    // A marker such as '?' counts only as the first byte; after that it would be
                    // taken as part of the parameters.
                    if (parameters_.empty() && byte >= '<') {
                        private_marker_ = static_cast<char>(byte);
                    } else {
                        parameters_ += static_cast<char>(byte);
                    }
                } else if (byte >= 0x20 && byte <= 0x2F) {
                    intermediate_ = static_cast<char>(byte);
                } else {
                    // Any other byte ends the sequence.
                    state_ = State::ground;
                    numbers_.clear();
                    std::istringstream split(parameters_);
                    for (std::string number; std::getline(split, number, ';');) {
                        numbers_.push_back(number.empty() ? 0 : std::stoi(number));
                    }
                    // getline gives no empty piece after a final separator, so "5;" would yield
                    // only 5. The missing parameter is added here as 0.
                    if (!parameters_.empty() && parameters_.back() == ';') numbers_.push_back(0);
                    csi_final(byte);
                }
                break;
        }
    }
}

std::u32string TerminalModel::row_text(int row) const {
    std::u32string text;
    for (int column = 0; column < columns_; ++column) text += at(column, row).glyph;
    return text;
}

void TerminalModel::print(char32_t glyph) {
    row_written[static_cast<std::size_t>(cursor_row)] = true;
    cells_[static_cast<std::size_t>(cursor_row * columns_ + cursor_column)] =
        Cell{glyph, pen_.foreground, pen_.background, pen_.reverse};
    // At the right edge the next character overwrites the last cell.
    cursor_column = std::min(cursor_column + 1, columns_ - 1);  // autowrap off: the last column stays
    // Set last, so a repeated character can itself be repeated again.
    repeatable_ = glyph;
}

void TerminalModel::repeat(int times) {
    if (!repeats || !repeatable_) {
        ++unknown_sequences;
        return;
    }
    // Without autowrap, as many prints as there are columns already reach the edge from anywhere,
    // so a huge count need not be run through.
    for (int i = 0; i < std::min(times, columns_); ++i) print(*repeatable_);
}

void TerminalModel::control(unsigned char byte) {
    // Even a control that does nothing else, such as the bell, comes between a character and its
    // repetition.
    repeatable_.reset();
    switch (byte) {
        case '\r':
            cursor_column = 0;
            break;
        case '\n':
            // On the bottom row the cells stay where they are and the scroll is only counted. The
            // column is kept in both cases, as only '\r' returns it to 0.
            if (cursor_row == rows_ - 1) {
                ++scrolls;
            } else {
                ++cursor_row;
            }
            break;
        case '\b':
            cursor_column = std::max(0, cursor_column - 1);
            break;
        case '\a':
            break;
        default:
            ++unknown_sequences;
            break;
    }
}

void TerminalModel::escape_final(unsigned char byte) {
    repeatable_.reset();
    if (byte == 'M') {
        // Moves up one row, and stays put on the top row without scrolling.
        cursor_row = std::max(0, cursor_row - 1);
    } else {
        ++unknown_sequences;
    }
}

void TerminalModel::csi_final(unsigned char byte) {
    // Has to come before the reset below, which would forget the character to repeat.
    if (byte == 'b' && private_marker_ == 0 && intermediate_ == 0) {
        repeat(parameter(0, 1));
        return;
    }
    repeatable_.reset();
    if (private_marker_ == '?') {
        const int mode = parameter(0, 0);
        if ((byte == 'h' || byte == 'l') && mode == 25) {
            cursor_visible = byte == 'h';
        } else if (byte == 'c') {
            linux_cursor = mode;
        } else if (!((byte == 'h' || byte == 'l') && (mode == 7 || mode == 1049))) {
            ++unknown_sequences;
        }
        return;
    }
    // The cursor style, with a space before its 'q', is the one sequence with an intermediate byte
    // that is known.
    if (private_marker_ != 0 || (intermediate_ != 0 && !(intermediate_ == ' ' && byte == 'q'))) {
        ++unknown_sequences;
        return;
    }
    const int count = parameter(0, 1);
    switch (byte) {
        case 'H':
        case 'f':
            // The sequence counts from 1 and the model from 0: ESC [ 5;10 H gives row 4, column 9,
            // and ESC [ H alone the top-left corner.
            cursor_row = parameter(0, 1) - 1;
            cursor_column = parameter(1, 1) - 1;
            break;
        case 'A':
            cursor_row -= count;
            break;
        case 'B':
            cursor_row += count;
            break;
        case 'C':
            cursor_column += count;
            break;
        case 'D':
            cursor_column -= count;
            break;
        case 'G':
            cursor_column = count - 1;
            break;
        case 'd':
            cursor_row = count - 1;
            break;
        case 'X':
            row_written[static_cast<std::size_t>(cursor_row)] = true;
            // Stops at the end of the row, and leaves the cursor where it was.
            for (int i = 0; i < count && cursor_column + i < columns_; ++i) {
                cells_[static_cast<std::size_t>(cursor_row * columns_ + cursor_column + i)] = blank();
            }
            break;
        case 'K':
            // Only erasing from the cursor to the end of the row is modelled, so another mode is
            // counted as unknown.
            if (parameter(0, 0) != 0) ++unknown_sequences;
            row_written[static_cast<std::size_t>(cursor_row)] = true;
            for (int column = cursor_column; column < columns_; ++column) {
                cells_[static_cast<std::size_t>(cursor_row * columns_ + column)] = blank();
            }
            break;
        case 'J':
            // Only erasing the whole screen is modelled. The cursor does not move, and all rows
            // count as written.
            if (parameter(0, 0) != 2) ++unknown_sequences;
            std::fill(cells_.begin(), cells_.end(), blank());
            row_written.assign(row_written.size(), true);
            break;
        case 'm':
            select_graphic_rendition();
            break;
        case 'q':
            cursor_style = parameter(0, 0);
            break;
        default:
            ++unknown_sequences;
            break;
    }
    clamp_cursor();
}

void TerminalModel::select_graphic_rendition() {
    // ESC [ m without parameters means the same as ESC [ 0 m, a full reset.
    if (numbers_.empty()) numbers_.push_back(0);
    for (std::size_t i = 0; i < numbers_.size(); ++i) {
        const int n = numbers_[i];
        if (n == 0) {
            pen_ = Cell{};
        } else if (n == 22) {
            // normal intensity: the model keeps no bold
        } else if (n == 7 || n == 27) {
            pen_.reverse = n == 7;
        } else if (n >= 30 && n <= 37) {
            pen_.foreground = n - 30;
        } else if (n >= 90 && n <= 97) {
            // The bright colours follow the first eight, so 91 gives 9.
            pen_.foreground = 8 + n - 90;
        } else if (n >= 40 && n <= 47) {
            pen_.background = n - 40;
        } else if ((n == 38 || n == 48) && i + 4 < numbers_.size() && numbers_[i + 1] == 2) {
            const int rgb = rgb_flag | numbers_[i + 2] << 16 | numbers_[i + 3] << 8 | numbers_[i + 4];
            (n == 38 ? pen_.foreground : pen_.background) = rgb;
            // Skips the 2 and the three components, which would otherwise be read as codes of
            // their own.
            i += 4;
        } else {
            ++unknown_sequences;
        }
    }
}

std::string TerminalModel::differences(const console::CellScreen& screen, console::ColourMode colours,
                                       int column_offset, int row_offset) const {
    const auto colour = [colours](int text_mode_colour) {
        if (colours == console::ColourMode::truecolor) return rgb_flag | classic_rgb[text_mode_colour];
        // The low three bits are reordered and the bright half is kept: light red, 12, has low
        // bits 4, which become 1, and ends as 9.
        const int ansi = ansi_order[static_cast<std::size_t>(text_mode_colour & 7)];
        return text_mode_colour < 8 ? ansi : 8 + ansi;
    };
    std::ostringstream report;
    for (int row = 1; row <= console::CellScreen::rows; ++row) {
        for (int column = 1; column <= console::CellScreen::columns; ++column) {
            const console::Cell& expected = screen.at(column, row);
            // The screen counts from 1 and the model from 0. at() does not check its range, so the
            // model must be large enough for the screen plus the offsets.
            const Cell& shown = at(column_offset + column - 1, row_offset + row - 1);
            const bool blank =
                expected.character == ' ' || expected.character == 0 || expected.character == 255;
            const char32_t glyph = blank ? U' ' : console::cp437_glyphs[expected.character];
            // Bits 4 to 6 are the background; bit 7 is left out. Attribute 0x1E gives background 1
            // and foreground 14.
            const int background = expected.attribute >> 4 & 7;
            bool same = shown.glyph == glyph;
            if (colours == console::ColourMode::none) {
                // Without colours, text on backgrounds 4 and 6 has to stand out by reverse video,
                // and no other cell may be reversed.
                same = same && shown.reverse == (background == 4 || background == 6);
                if (!shown.reverse) same = same && shown.foreground == default_colour;
                same = same && shown.background == default_colour;
            } else {
                same = same && !shown.reverse && shown.background == colour(background);
                // Compared for blanks too, so here an empty cell with the wrong foreground is
                // reported although a person could not see it.
                same = same && shown.foreground == colour(expected.attribute & 0x0F);
            }
            if (!same) {
                report << "(" << column << "," << row << "): code " << int{expected.character}
                       << " attribute " << int{expected.attribute} << " shown as U+" << std::hex
                       << int(shown.glyph) << std::dec << " fg " << shown.foreground << " bg "
                       << shown.background << (shown.reverse ? " reverse" : "") << "\n";
            }
        }
    }
    return report.str();
}
