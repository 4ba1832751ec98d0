#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/cell_screen.h"
#include "console/renderer.h"

// A small model of a terminal (xterm-like, autowrap off) that replays the bytes the renderer writes, so tests
// can check what a person would see instead of the escape strings themselves.
class TerminalModel {
  public:
    static constexpr int default_colour = -1;
    static constexpr int rgb_flag = 0x1000000;  // colour = rgb_flag | 0xRRGGBB for 24-bit colours

    struct Cell {
        char32_t glyph = U' ';
        int foreground = default_colour;  // 0-15 in ANSI order (SGR 30-37, then 90-97), or rgb_flag | rgb
        int background = default_colour;
        bool reverse = false;
    };

    TerminalModel(int columns = console::CellScreen::columns, int rows = console::CellScreen::rows);

    void feed(std::string_view bytes);
    // Cells a person cannot tell apart (the foreground of a blank cannot be seen).
    static bool look_alike(const Cell& a, const Cell& b) {
        const bool foreground_seen = a.glyph != U' ' || a.reverse;
        return a.glyph == b.glyph && a.background == b.background && a.reverse == b.reverse &&
               (!foreground_seen || a.foreground == b.foreground);
    }
    // The glyphs of a row, for checks on what a person reads.
    std::u32string row_text(int row) const;
    const Cell& at(int column, int row) const {
        return cells_[static_cast<std::size_t>(row * columns_ + column)];
    }
    int columns() const { return columns_; }
    int rows() const { return rows_; }

    // What the modelled terminal has: erasing in the current background (bce) or in the default colours;
    // REP, which repeats the character printed just before it (and nothing else: anything between counts as
    // an unknown sequence, as does REP on a terminal without it).
    bool background_colour_erase = true;
    bool repeats = true;

    int cursor_column = 0;  // 0-based
    int cursor_row = 0;
    bool cursor_visible = true;
    int cursor_style = 0;           // the DECSCUSR parameter last set
    int linux_cursor = -1;          // the Linux console's ESC [ ? n c parameter last set
    bool line_drawing = false;      // G0 is the DEC special graphics set
    int unknown_sequences = 0;      // anything the model does not know: the renderer should send none
    int scrolls = 0;                // line feeds at the bottom row: the renderer should cause none
    std::vector<bool> row_written;  // rows a character was printed on or erased in since the last forget
    void forget_written_rows() { row_written.assign(static_cast<std::size_t>(rows_), false); }

    // What differs between the screen as the model shows it (its top-left cell at the offsets) and as
    // `screen` says it should look under `colours`; empty when nothing does.
    std::string differences(const console::CellScreen& screen, console::ColourMode colours,
                            int column_offset = 0, int row_offset = 0) const;

  private:
    void print(char32_t glyph);
    void repeat(int times);
    void control(unsigned char byte);
    void escape_final(unsigned char byte);
    void csi_final(unsigned char byte);
    void select_graphic_rendition();
    Cell blank() const;
    int parameter(std::size_t index, int fallback) const;
    void clamp_cursor();

    int columns_;
    int rows_;
    std::vector<Cell> cells_;
    Cell pen_;
    std::optional<char32_t> repeatable_;  // the character printed last, while nothing else came after it

    enum class State { ground, escape, charset, csi } state_ = State::ground;
    std::string parameters_;
    std::vector<int> numbers_;
    char private_marker_ = 0;
    char intermediate_ = 0;
    char32_t code_point_ = 0;
    int continuation_left_ = 0;
};
