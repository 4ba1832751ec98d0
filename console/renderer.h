#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/cell_screen.h"
#include "console/terminal_profile.h"

namespace console {

// Turns cell screens into the bytes a terminal needs to show them, and only those: the cells that look
// different, the cheapest cursor moves, only the colours that change, erasing for runs of blanks, a clear
// where most of the screen becomes blank, the cursor's position, visibility and shape. Pure: it keeps a
// model of the terminal's state and appends to the caller's buffer, which it never shrinks, so a steady
// state allocates nothing.
class Renderer {
  public:
    explicit Renderer(TerminalProfile profile = {}) : profile_(profile) {}

    const TerminalProfile& profile() const { return profile_; }
    // Where the screen's top-left cell stands on the terminal (0-based offsets) and the terminal's width.
    void place(int column_offset, int row_offset, int terminal_columns);
    // Appends what turns a terminal showing `previous` (as this renderer drew it) into one showing `next`:
    // the changed cells, or a clear and what is not blank when that is shorter and redraws no cell that
    // was already right.
    void draw_changes(const CellScreen& previous, const CellScreen& next, std::string& out);
    // Appends what shows `next` on a terminal whose contents and state are unknown: clear, then draw.
    void draw_all(const CellScreen& next, std::string& out);
    // Appends a message (code page 437) in the terminal's own colours, centred on a terminal of that size
    // and broken at spaces where it is too wide; the cursor hidden. Whatever follows must be a draw_all.
    void draw_notice(std::string_view message, int terminal_columns, int terminal_rows, std::string& out);

    // A cell as the terminal shows it; cells that look the same need no drawing.
    struct Look {
        std::uint8_t glyph;
        std::int16_t foreground;  // a blank's too: a cursor standing on it takes that colour
        std::int16_t background;
        bool reverse;
        friend bool operator==(const Look&, const Look&) = default;
    };
    Look look(const Cell& cell) const;

  private:
    static constexpr std::int16_t unknown = -1;
    enum class Knowledge : std::uint8_t { unknown, no, yes };
    enum class CursorLook : std::uint8_t { unknown, underline, block };
    struct Pen {
        int column = unknown;  // terminal coordinates, 0-based
        int row = unknown;
    };
    struct Colours {
        bool clean = false;  // known to carry no attribute but ours (no bold, underline ... left by others)
        std::int16_t foreground = unknown;
        std::int16_t background = unknown;
        bool reverse = false;
    };
    // A short run of bytes, built before it is chosen, so that a cost is always the length of the real thing.
    struct Bytes {
        static constexpr int capacity = 64;  // the longest sequence built (24-bit colours) is 40
        char data[capacity];
        int size = 0;
        void add(char byte) {
            if (size == capacity) std::abort();  // a renderer's fault, never the screen's: fail loudly
            data[size++] = byte;
        }
        void add(const char* text) {
            while (*text != '\0') add(*text++);
        }
        void add(const Bytes& more) {
            for (int i = 0; i < more.size; ++i) add(more.data[i]);
        }
        void number(int value);
    };
    struct Run {
        int count;  // the cells to draw
        int end;    // the last cell alike, changed or not
    };
    struct Reach {
        bool by_reprinting;
        int cost;
    };

    // What the renderer knows of the terminal, kept whole so that a frame tried one way can be undone.
    struct State {
        Pen pen;
        Colours colours;
        Knowledge visible = Knowledge::unknown;
        CursorLook shape = CursorLook::unknown;
        Knowledge line_drawing = Knowledge::unknown;  // whether G0 is the DEC line-drawing set
    };

    void draw(const CellScreen* previous, const CellScreen& next, std::string& out);
    std::uint8_t clear_attribute(const CellScreen& next) const;
    bool clear_redraws_no_kept_row(const CellScreen& previous, const CellScreen& next,
                                   std::uint8_t attribute) const;
    void clear_and_draw(const CellScreen& next, std::uint8_t attribute, std::string& out);
    void draw_row(const CellScreen* previous, const CellScreen& next, int row, std::string& out);
    Run same_run(const CellScreen* previous, const CellScreen& next, int column, int row) const;
    void draw_blanks(const CellScreen* previous, const CellScreen& next, int& column, int row,
                     std::string& out);
    Look look_at(const CellScreen& screen, int column, int row) const {
        return look(screen.at(column + 1, row + 1));
    }
    bool changed(const CellScreen* previous, const CellScreen& next, int column, int row) const;
    int next_change(const CellScreen* previous, const CellScreen& next, int column, int row) const;

    Reach plan_reach(const CellScreen& next, Pen from, Colours colours, int column, int row) const;
    void reach(const CellScreen& next, int column, int row, std::string& out);
    Bytes move_bytes(Pen from, int column, int row) const;
    Pen advanced(Pen pen, int cells) const;
    Bytes colour_bytes(const Colours& from, const Look& to, Colours& after) const;
    void colour_parameter(std::int16_t colour, bool background, Bytes& out) const;
    void glyph_bytes(std::uint8_t glyph, Knowledge& line_drawing, Bytes& out) const;
    void forget_terminal();
    void set_colours(const Look& to, std::string& out);
    void print(const Look& cell, std::string& out);
    static Bytes repeat_bytes(int times);
    int run_cost(const Look& cell, int count) const;
    void print_run(const Look& cell, int count, std::string& out);
    bool erasable(const Look& cell) const {
        return profile_.background_colour_erase && cell.glyph == ' ' && !cell.reverse;
    }
    void cursor_before(const CellScreen& next, std::string& out);
    void cursor_after(const CellScreen& next, std::string& out);
    static void append(const Bytes& bytes, std::string& out) {
        out.append(bytes.data, static_cast<std::size_t>(bytes.size));
    }
    int terminal_column(int column) const { return column_offset_ + column; }
    int terminal_row(int row) const { return row_offset_ + row; }

    TerminalProfile profile_;
    int column_offset_ = 0;
    int row_offset_ = 0;
    int terminal_columns_ = CellScreen::columns;
    State state_;
    CellScreen cleared_;         // what the terminal shows right after a clear
    std::string cleared_frame_;  // the frame by way of a clear, to weigh against the changes alone
};

}  // namespace console
