/*
 * Turns a screen of cells into the terminal bytes that draw it, choosing the shorter of several
 * ways by counting their bytes. draw goes row by row past unchanged cells; for a change, reach
 * moves the pen and a run is then printed, repeated or erased. state_ holds what is known of the
 * terminal: pen, colours, character set and cursor. The bytes must therefore reach the terminal in
 * order, and forget_terminal is needed once something else may have written to it. plan_reach and
 * run_cost only count, on copies of that state.
 */
#include "console/renderer.h"

#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "console/palette.h"
#include "console/sequences.h"

namespace console {
namespace {

constexpr int columns = CellScreen::columns;
constexpr int rows = CellScreen::rows;
constexpr int longest_glyph = 6;   // a character set's switch and a character's UTF-8
constexpr int longest_repeat = 8;  // LF, BS and RI repeated at most this often; a sequence is shorter beyond

// Text-mode colour numbers in the ANSI order of SGR 30-37 (blue is 1 in one, 4 in the other).
constexpr std::array<int, 8> ansi_colour = {0, 4, 2, 6, 1, 5, 3, 7};

// Code page 437 in ASCII, for a locale that is not UTF-8: letters without their accent, and the boxes,
// shades and a few symbols as the DEC line-drawing characters (bytes 0x60-0x7E once it is selected).
constexpr std::array<char, 256> ascii_glyphs = [] {
    // The ASCII codes go in first; the strings then replace 0-31 and 127, which would be control
    // bytes to a terminal, and fill 128-255. A character missing from a string would shift the
    // codes after it.
    std::array<char, 256> glyphs{};
    const auto fill = [&](int first, std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) glyphs[static_cast<std::size_t>(first) + i] = text[i];
    };
    for (int code = 0; code < 128; ++code) glyphs[static_cast<std::size_t>(code)] = static_cast<char>(code);
    fill(0, " oo*`**oooo*****><|!PS-|^v><L-^v");
    fill(127, "^CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--?\?!<>");
    fill(176, "aaaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjlaaaaa");
    fill(224, "aBG{SsutFOOd8fen=gzy()/~f~~vn2# ");
    return glyphs;
}();

// Must agree with ascii_glyphs: these are the codes whose byte there is meant for the line-drawing
// set. Codes 247 and 249 both have ~, but only 249 is drawn from that set.
bool in_line_drawing_set(std::uint8_t code) {
    return code == 4 || (code >= 176 && code <= 223) || code == 227 || (code >= 241 && code <= 243) ||
           (code >= 248 && code <= 250);
}

}  // namespace

// Digits come out last first, so they are stored and then added backwards: 25 is held as 5, 2. The
// value must not be negative; 0 still gives one digit.
void Renderer::Bytes::number(int value) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0) add(digits[--count]);
}

void Renderer::place(int column_offset, int row_offset, int terminal_columns) {
    column_offset_ = column_offset;
    row_offset_ = row_offset;
    terminal_columns_ = terminal_columns;
}

// Reduces a cell to what the terminal will be sent, which is what changed compares: blank
// characters count as one space, and without colours only reverse video remains. With a mask of
// 0x80, background 7 is reversed and the others are plain, so a change between two plain
// backgrounds sends nothing.
Renderer::Look Renderer::look(const Cell& cell) const {
    const bool blank = is_blank(cell.character);
    Look result{blank ? std::uint8_t{' '} : cell.character, static_cast<std::int16_t>(cell.foreground()),
                static_cast<std::int16_t>(cell.background()), false};
    if (profile_.colours == ColourMode::none) {
        result.reverse = ((profile_.reverse_video_backgrounds >> result.background) & 1) != 0;
        result.foreground = 0;
        result.background = 0;
    }
    return result;
}

// Draws the differences and, where a clear fills with the current colour, also builds the frame as
// a clear and a redraw. The shorter is kept; a tie keeps the differences.
void Renderer::draw_changes(const CellScreen& previous, const CellScreen& next, std::string& out) {
    const std::size_t start = out.size();
    const State before = state_;
    draw(&previous, next, out);
    if (!profile_.background_colour_erase) return;
    const std::uint8_t attribute = clear_attribute(next);
    if (!clear_redraws_no_kept_row(previous, next, attribute)) return;
    const State after = state_;
    // Both attempts must start from the state the terminal is in now, and the state left at the
    // end must belong to the bytes that are kept.
    state_ = before;
    cleared_frame_.clear();
    clear_and_draw(next, attribute, cleared_frame_);
    if (cleared_frame_.size() < out.size() - start) {
        out.resize(start);
        out += cleared_frame_;
    } else {
        state_ = after;
    }
}

void Renderer::forget_terminal() { state_ = State{}; }

void Renderer::draw_all(const CellScreen& next, std::string& out) {
    forget_terminal();
    if (!profile_.background_colour_erase) {
        cursor_before(next, out);
        out += sequence::reset_attributes;
        out += sequence::clear_screen;
        // After the reset the attributes are known to be plain, but no colour number is known to
        // match the terminal's defaults, so in a colour mode the first cell sets both colours.
        state_.colours = Colours{true, unknown, unknown, false};
        draw(nullptr, next, out);
        return;
    }
    clear_and_draw(next, clear_attribute(next), out);
}

// The colours of most blanks, so that a clear in them leaves only the rest to draw.
std::uint8_t Renderer::clear_attribute(const CellScreen& next) const {
    std::array<int, 128> blanks{};
    for (const Cell& cell : next.cells()) {
        const Look shown = look(cell);
        // Background in the high bits, foreground in the low four: 7 on 1 is counted at 1 * 16 + 7
        // = 23. Without colours look makes both 0, so the blanks are counted at 0.
        if (erasable(shown)) ++blanks[static_cast<std::size_t>(shown.background << 4 | shown.foreground)];
    }
    std::size_t most = 0;
    for (std::size_t attribute = 1; attribute < blanks.size(); ++attribute) {
        if (blanks[attribute] > blanks[most]) most = attribute;
    }
    return static_cast<std::uint8_t>(most);
}

// A clear is no repaint when every row it leaves to draw is one that changed anyway: a row that stays as
// it was is never drawn again.
bool Renderer::clear_redraws_no_kept_row(const CellScreen& previous, const CellScreen& next,
                                         std::uint8_t attribute) const {
    const Look cleared = look(Cell{' ', attribute});
    for (int row = 0; row < rows; ++row) {
        if (next_change(&previous, next, 0, row) < columns) continue;
        for (int column = 0; column < columns; ++column) {
            if (look_at(next, column, row) != cleared) return false;
        }
    }
    return true;
}

void Renderer::clear_and_draw(const CellScreen& next, std::uint8_t attribute, std::string& out) {
    cursor_before(next, out);
    cleared_.set_attribute(attribute);
    cleared_.clear();
    // The colours go before the clear, because it fills with the background in force. The cells of
    // cleared_ are alike, so the first stands for them all, and draw then sends only what differs
    // from them.
    set_colours(look(cleared_.at(1, 1)), out);
    out += sequence::clear_screen;
    draw(&cleared_, next, out);
}

// Centres a text on an otherwise empty terminal, using the terminal's own size rather than the
// screen's. Lines beyond its height are left out.
void Renderer::draw_notice(std::string_view message, int terminal_columns, int terminal_rows,
                           std::string& out) {
    forget_terminal();
    out += sequence::cursor_hidden;
    out += sequence::reset_attributes;
    out += sequence::clear_screen;
    std::vector<std::string_view> lines;
    while (!message.empty()) {
        std::size_t length = std::min(message.size(), static_cast<std::size_t>(terminal_columns));
        if (length < message.size()) {
            // The search includes the place just past the line, so a word that fills the width
            // exactly stays whole: at width 5, hello world breaks into hello and world. A word
            // wider than the terminal is cut at the width.
            const std::size_t space = message.rfind(' ', length);
            if (space != std::string_view::npos && space > 0) length = space;
        }
        lines.push_back(message.substr(0, length));
        message.remove_prefix(
            std::min(message.size(), length + (length < message.size() && message[length] == ' ')));
    }
    const int top = std::max(0, (terminal_rows - static_cast<int>(lines.size())) / 2);
    for (std::size_t i = 0; i < lines.size() && top + static_cast<int>(i) < terminal_rows; ++i) {
        const int left = std::max(0, (terminal_columns - static_cast<int>(lines[i].size())) / 2);
        append(move_bytes(Pen{}, left, top + static_cast<int>(i)), out);
        Bytes glyphs;
        for (const char code : lines[i]) {
            glyph_bytes(static_cast<std::uint8_t>(code), state_.line_drawing, glyphs);
            // Flushes while there is still room for one more glyph and its switch, because Bytes
            // has a fixed capacity.
            if (glyphs.size > Bytes::capacity - longest_glyph) {
                append(glyphs, out);
                glyphs.size = 0;
            }
        }
        append(glyphs, out);
    }
    // The next drawing must assume nothing about pen, colours or character set; only the hidden
    // cursor, sent above, is still known.
    forget_terminal();
    state_.visible = Knowledge::no;
}

void Renderer::draw(const CellScreen* previous, const CellScreen& next, std::string& out) {
    cursor_before(next, out);
    for (int row = 0; row < rows; ++row) draw_row(previous, next, row, out);
    cursor_after(next, out);
}

bool Renderer::changed(const CellScreen* previous, const CellScreen& next, int column, int row) const {
    return previous == nullptr || look_at(*previous, column, row) != look_at(next, column, row);
}

int Renderer::next_change(const CellScreen* previous, const CellScreen& next, int column, int row) const {
    while (column < columns && !changed(previous, next, column, row)) ++column;
    return column;
}

void Renderer::draw_row(const CellScreen* previous, const CellScreen& next, int row, std::string& out) {
    int column = next_change(previous, next, 0, row);
    while (column < columns) {
        const Look cell = look_at(next, column, row);
        if (erasable(cell)) {
            draw_blanks(previous, next, column, row, out);
        } else {
            reach(next, column, row, out);
            // With repeat, a run may cross unchanged cells that look the same; without it, taking
            // cells together saves nothing, so each is taken alone.
            const int count = profile_.repeat ? same_run(previous, next, column, row).count : 1;
            print_run(cell, count, out);
            column = next_change(previous, next, column + count, row);
        }
    }
}

// The cells from `column` on that look like it, up to the last of them that changed.
Renderer::Run Renderer::same_run(const CellScreen* previous, const CellScreen& next, int column,
                                 int row) const {
    const Look first = look_at(next, column, row);
    int end = column;
    int last_changed = column;
    while (end + 1 < columns && look_at(next, end + 1, row) == first) {
        // With columns 3 to 9 alike and only 3, 4 and 7 changed, count is 7 - 3 + 1 = 5 and end is
        // 9. The cells after the last change need no printing, but end tells draw_blanks whether
        // the blanks go on to the edge.
        if (changed(previous, next, ++end, row)) last_changed = end;
    }
    return Run{last_changed - column + 1, end};
}

// A run of blanks in one colour, up to its last changed cell: printed, or erased when that is cheaper
// counting the way on to the next change.
void Renderer::draw_blanks(const CellScreen* previous, const CellScreen& next, int& column, int row,
                           std::string& out) {
    const Look blank = look_at(next, column, row);
    const Run run = same_run(previous, next, column, row);
    const int following = next_change(previous, next, column + run.count, row);
    reach(next, column, row, out);
    set_colours(blank, out);

    Bytes erase;
    // Erasing to the line's end is right only when the blanks go on to the screen's last column
    // and that is also the terminal's last; otherwise it would wipe other cells or the margin.
    if (run.end == columns - 1 && terminal_column(run.end) == terminal_columns_ - 1) {
        erase.add(sequence::erase_to_line_end);
    } else {
        erase.add(sequence::csi);
        if (run.count > 1) erase.number(run.count);
        erase.add('X');
    }
    int print_cost = run_cost(blank, run.count);
    int erase_cost = erase.size;
    // Printing carries the pen along and erasing leaves it where it was, so each way also pays for
    // getting from there to the next change. Ten blanks with no change after them and no repeat
    // cost 10 bytes printed and 5 as ESC [ 10 X.
    if (following < columns) {
        print_cost += plan_reach(next, advanced(state_.pen, run.count), state_.colours, following, row).cost;
        erase_cost += plan_reach(next, state_.pen, state_.colours, following, row).cost;
    }
    if (erase_cost < print_cost) {
        append(erase, out);
    } else {
        print_run(blank, run.count, out);
    }
    column = following;
}

// Compares moving to the target with reprinting the cells before it. Each cost includes the
// colours the target then needs, because reprinting may change them on the way. With the pen at
// column 2, the target at 5, the same colours and one-byte glyphs, reprinting costs 3 bytes and
// ESC [ 3 C costs 4.
Renderer::Reach Renderer::plan_reach(const CellScreen& next, Pen from, Colours colours, int column,
                                     int row) const {
    const Look target = look_at(next, column, row);
    Colours after;
    Reach best{false, move_bytes(from, terminal_column(column), terminal_row(row)).size +
                          colour_bytes(colours, target, after).size};
    // Reprinting the cells on the way is the other road, when the pen is on this row left of the target.
    constexpr int longest_reprint = 12;
    const int start = from.column - column_offset_;
    if (from.row != terminal_row(row) || from.column == unknown || start < 0 || start >= column ||
        column - start > longest_reprint) {
        return best;
    }
    int cost = 0;
    Knowledge line_drawing = state_.line_drawing;
    for (int passed = start; passed < column; ++passed) {
        const Look cell = look_at(next, passed, row);
        cost += colour_bytes(colours, cell, colours).size;
        Bytes glyph;
        glyph_bytes(cell.glyph, line_drawing, glyph);
        cost += glyph.size;
    }
    cost += colour_bytes(colours, target, after).size;
    if (cost < best.cost) best = Reach{true, cost};
    return best;
}

// Leaves the pen on the target but does not set the target's colours; the callers do that next.
void Renderer::reach(const CellScreen& next, int column, int row, std::string& out) {
    if (plan_reach(next, state_.pen, state_.colours, column, row).by_reprinting) {
        // The cells passed are unchanged or already drawn in this frame, so printing them again
        // alters nothing on the screen.
        for (int passed = state_.pen.column - column_offset_; passed < column; ++passed) {
            print(look_at(next, passed, row), out);
        }
        return;
    }
    append(move_bytes(state_.pen, terminal_column(column), terminal_row(row)), out);
    state_.pen = Pen{terminal_column(column), terminal_row(row)};
}

// The shortest of an absolute move (CUP) and the relative and single-axis ones: LF, CUD, CUU, RI, VPA for
// the row; CR, BS, CUF, CUB, CHA for the column. Line feed moves straight down (output processing is off).
Renderer::Bytes Renderer::move_bytes(Pen from, int column, int row) const {
    Bytes best;
    best.add(sequence::csi);
    // CUP counts from 1 and takes 1 for a number left out: row 0, column 5 is ESC [ ; 6 H and row
    // 4, column 0 is ESC [ 5 H.
    if (row > 0) best.number(row + 1);
    if (column > 0) {
        best.add(';');
        best.number(column + 1);
    }
    best.add('H');
    if (from.row == unknown) return best;

    const auto sequence = [](int count, char final_byte) {
        Bytes bytes;
        bytes.add(sequence::csi);
        if (count != 1) bytes.number(count);
        bytes.add(final_byte);
        return bytes;
    };
    const auto repeated = [](const char* step, int times) {
        Bytes bytes;
        for (int i = 0; i < times; ++i) bytes.add(step);
        return bytes;
    };
    std::array<Bytes, 3> vertical{};
    std::size_t vertical_count = 0;
    const int down = row - from.row;
    if (down != 0) {
        vertical[vertical_count++] = sequence(row + 1, 'd');
        vertical[vertical_count++] = down > 0 ? sequence(down, 'B') : sequence(-down, 'A');
        if (std::abs(down) <= longest_repeat)
            vertical[vertical_count++] = repeated(down > 0 ? "\n" : sequence::reverse_index, std::abs(down));
    } else {
        // An empty vertical move stands for staying on the row, so the pairs below still cover the
        // column moves alone.
        ++vertical_count;
    }

    std::array<Bytes, 4> horizontal{};
    std::size_t horizontal_count = 0;
    horizontal[horizontal_count++] = sequence(column + 1, 'G');
    Bytes carriage_return;
    carriage_return.add('\r');
    // Only for a column past 0: CUF treats 0 as 1 and would go one too far.
    if (column > 0) carriage_return.add(sequence(column, 'C'));
    horizontal[horizontal_count++] = carriage_return;
    if (from.column != unknown) {
        const int right = column - from.column;
        if (right == 0) {
            horizontal[horizontal_count++] = Bytes{};
        } else if (right > 0) {
            horizontal[horizontal_count++] = sequence(right, 'C');
        } else {
            horizontal[horizontal_count++] = sequence(-right, 'D');
            if (-right <= longest_repeat) horizontal[horizontal_count++] = repeated("\b", -right);
        }
    }
    // Tries each row move with each column move. From column 10, row 5 to column 0, row 6, a line
    // feed and a carriage return take 2 bytes, against 4 for ESC [ 7 H. A tie keeps what was found
    // first.
    for (std::size_t v = 0; v < vertical_count; ++v) {
        for (std::size_t h = 0; h < horizontal_count; ++h) {
            if (vertical[v].size + horizontal[h].size >= best.size) continue;
            best = vertical[v];
            best.add(horizontal[h]);
        }
    }
    return best;
}

// With autowrap off the pen stays on the terminal's last column, where a model cannot tell it from a
// pending wrap: past it the column counts as unknown, and only an absolute move follows.
Renderer::Pen Renderer::advanced(Pen pen, int cells) const {
    if (pen.column == unknown) return pen;
    pen.column += cells;
    if (pen.column >= terminal_columns_) pen.column = unknown;
    return pen;
}

void Renderer::colour_parameter(std::int16_t colour, bool background, Bytes& out) const {
    if (profile_.colours == ColourMode::truecolor) {
        const Rgb& rgb = classic_palette[static_cast<std::size_t>(colour)];
        out.add(background ? "48;2;" : "38;2;");
        out.number(rgb.red);
        out.add(';');
        out.number(rgb.green);
        out.add(';');
        out.number(rgb.blue);
        return;
    }
    const int ansi = ansi_colour[static_cast<std::size_t>(colour & 7)];
    // Background 1 gives 40 + 4 = 44 and foreground 12 gives 90 + 1 = 91, as 12 & 7 is 4 and
    // ansi_colour has 1 there.
    out.number(background ? 40 + ansi : colour < 8 ? 30 + ansi : 90 + ansi);
}

// The fewest SGR parameters that give the wanted colours: only the one that changed, a reset only when
// the terminal's attributes are not known to be ours.
Renderer::Bytes Renderer::colour_bytes(const Colours& from, const Look& to, Colours& after) const {
    Bytes bytes;
    if (profile_.colours == ColourMode::none) {
        const Colours wanted{true, unknown, unknown, to.reverse};
        if (from.clean && from.reverse == to.reverse) return bytes;
        bytes.add(to.reverse ? (from.clean ? sequence::reverse_video : sequence::reset_then_reverse_video)
                             : sequence::reset_attributes);
        after = wanted;
        return bytes;
    }
    const bool reset = !from.clean;
    const std::int16_t foreground = reset ? unknown : from.foreground;
    const std::int16_t background = reset ? unknown : from.background;
    const bool set_foreground = to.foreground != foreground;
    const bool set_background = to.background != background;
    const Colours wanted{true, set_foreground ? to.foreground : foreground, to.background, false};
    if (!reset && !set_foreground && !set_background) {
        after = wanted;
        return bytes;
    }
    bytes.add(sequence::csi);
    if (reset) bytes.add('0');
    if (set_foreground) {
        if (reset) bytes.add(';');
        // From 14 to 7 on the same background this gives ESC [ 22;37 m. After a reset the 0 has
        // already taken the bold off.
        if (profile_.bright_is_bold && !reset && to.foreground < 8 &&
            (foreground == unknown || foreground >= 8)) {
            bytes.add("22;");  // leaving a bright colour: its bold stays on otherwise
        }
        colour_parameter(to.foreground, false, bytes);
    }
    if (set_background) {
        if (reset || set_foreground) bytes.add(';');
        colour_parameter(to.background, true, bytes);
    }
    bytes.add('m');
    after = wanted;
    return bytes;
}

void Renderer::set_colours(const Look& to, std::string& out) {
    append(colour_bytes(state_.colours, to, state_.colours), out);
}

// line_drawing is the terminal's known set when printing and a copy when only counting. A box
// character followed by A and then a needs one switch back, before the a: A is 0x41, below 0x5F,
// and reads the same in both sets.
void Renderer::glyph_bytes(std::uint8_t glyph, Knowledge& line_drawing, Bytes& out) const {
    if (profile_.glyphs == GlyphSet::dec_graphics) {
        const char shown = ascii_glyphs[glyph];
        if (in_line_drawing_set(glyph)) {
            if (line_drawing != Knowledge::yes) out.add(sequence::line_drawing_set);
            line_drawing = Knowledge::yes;
        } else if (static_cast<unsigned char>(shown) >= 0x5F && line_drawing != Knowledge::no) {
            out.add(sequence::ascii_set);  // the line-drawing set replaces only 0x5F-0x7E; the rest reads the
                                           // same in both
            line_drawing = Knowledge::no;
        }
        out.add(shown);
        return;
    }
    char encoded[4];
    const int size = utf8_encode(cp437_glyphs[glyph], encoded);
    for (int i = 0; i < size; ++i) out.add(encoded[i]);
}

void Renderer::print(const Look& cell, std::string& out) {
    set_colours(cell, out);
    Bytes glyph;
    glyph_bytes(cell.glyph, state_.line_drawing, glyph);
    append(glyph, out);
    state_.pen = advanced(state_.pen, 1);
}

Renderer::Bytes Renderer::repeat_bytes(int times) {
    Bytes bytes;
    bytes.add(sequence::csi);
    if (times > 1) bytes.number(times);
    bytes.add('b');
    return bytes;
}

// The bytes of `count` cells alike once their colours are set: each printed, or the first and a repeat.
int Renderer::run_cost(const Look& cell, int count) const {
    Knowledge line_drawing = state_.line_drawing;
    Bytes glyph;
    glyph_bytes(cell.glyph, line_drawing, glyph);
    const int printed = count * glyph.size;
    if (!profile_.repeat || count < 2) return printed;
    // A one-byte glyph gains from six cells on: 1 byte and 4 for ESC [ 5 b are fewer than 6. At
    // five cells both ways take 5.
    return std::min(printed, glyph.size + repeat_bytes(count - 1).size);
}

void Renderer::print_run(const Look& cell, int count, std::string& out) {
    if (profile_.repeat && count > 1 && run_cost(cell, count) < run_cost(cell, 1) * count) {
        print(cell, out);
        append(repeat_bytes(count - 1), out);  // right after the character: it repeats the one before it
        state_.pen = advanced(state_.pen, count - 1);
        return;
    }
    for (int i = 0; i < count; ++i) print(cell, out);
}

void Renderer::cursor_before(const CellScreen& next, std::string& out) {
    // Only a hide goes out before the drawing. Visibility that is unknown does not count as
    // hidden, so the hide is sent then too.
    if (next.cursor_shape().visible() || state_.visible == Knowledge::no) return;
    out += sequence::cursor_hidden;
    state_.visible = Knowledge::no;
}

// The cursor goes where the screen has it once the drawing is done, in its shape, and shows only then.
void Renderer::cursor_after(const CellScreen& next, std::string& out) {
    const CursorShape shape = next.cursor_shape();
    if (!shape.visible()) return;
    const int column = terminal_column(next.cursor_column() - 1);
    const int row = terminal_row(next.cursor_row() - 1);
    append(move_bytes(state_.pen, column, row), out);
    state_.pen = Pen{column, row};
    const CursorLook wanted = shape.underline() ? CursorLook::underline : CursorLook::block;
    // The shape goes out before the cursor is shown, so that a hidden cursor does not first appear
    // in its old shape.
    if (state_.shape != wanted) {
        const bool underline = wanted == CursorLook::underline;
        if (profile_.cursor == CursorControl::linux_console) {
            out += underline ? sequence::linux_cursor_underline : sequence::linux_cursor_block;
        } else {
            out += underline ? sequence::cursor_underline : sequence::cursor_block;
        }
        state_.shape = wanted;
    }
    if (state_.visible != Knowledge::yes) {
        out += sequence::cursor_shown;
        state_.visible = Knowledge::yes;
    }
}

}  // namespace console
