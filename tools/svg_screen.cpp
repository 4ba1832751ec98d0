#include "tools/svg_screen.h"

#include <cstdio>
#include <string_view>

#include "console/cp437.h"
#include "console/palette.h"

namespace tools {
namespace {

using console::Cell;
using console::CellScreen;

std::string hex_colour(int colour) {
    const console::Rgb& rgb = console::classic_palette[static_cast<std::size_t>(colour)];
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", rgb.red, rgb.green, rgb.blue);
    return hex;
}

constexpr int cell_width = 10;
constexpr int cell_height = 19;  // the height of those fonts' box-drawing glyphs, so that they join
// Common monospace fonts advance 0.6 em: at this size a glyph advances one cell even where a renderer ignores
// the x of each glyph.
constexpr std::string_view font_size = "16.6";
constexpr int baseline = 15;  // below the top of the cell

char32_t glyph(const Cell& cell) { return console::cp437_glyphs[cell.character]; }
bool blank(const Cell& cell) { return console::is_blank(cell.character); }

void append_glyph(std::string& out, const Cell& cell) {
    if (blank(cell)) {
        out += ' ';
        return;
    }
    switch (glyph(cell)) {
        case U'&':
            out += "&amp;";
            break;
        case U'<':
            out += "&lt;";
            break;
        case U'>':
            out += "&gt;";
            break;
        default:
            out += console::utf8(glyph(cell));
    }
}

// Appends each part in turn: chains of operator+ on temporaries trip g++ 12's -Wrestrict at -O3.
template <typename... Parts>
void append(std::string& out, const Parts&... parts) {
    (out.append(parts), ...);
}

int left(int column) { return (column - 1) * cell_width; }
int top(int row) { return (row - 1) * cell_height; }

// One rect for each run of cells with the same background.
void append_backgrounds(std::string& svg, const CellScreen& screen, int row) {
    for (int start = 1; start <= CellScreen::columns;) {
        const int colour = screen.at(start, row).background();
        int end = start;
        while (end <= CellScreen::columns && screen.at(end, row).background() == colour) ++end;
        append(svg, "<rect x=\"", std::to_string(left(start)), "\" y=\"", std::to_string(top(row)),
               "\" width=\"", std::to_string((end - start) * cell_width), "\" height=\"",
               std::to_string(cell_height), "\" fill=\"", hex_colour(colour), "\"/>\n");
        start = end;
    }
}

// One text for each run of glyphs in the same colour; a blank has no colour of its own, so it joins any run.
// Every glyph gets its own x, so the columns stay exact whatever the font's advance.
void append_texts(std::string& svg, const CellScreen& screen, int row) {
    for (int start = 1; start <= CellScreen::columns; ++start) {
        if (blank(screen.at(start, row))) continue;
        const int colour = screen.at(start, row).foreground();
        int last = start;
        for (int column = start + 1; column <= CellScreen::columns; ++column) {
            const Cell& cell = screen.at(column, row);
            if (blank(cell)) continue;
            if (cell.foreground() != colour) break;
            last = column;
        }
        std::string xs;
        std::string glyphs;
        for (int column = start; column <= last; ++column) {
            if (column != start) xs += ' ';
            xs += std::to_string(left(column));
            append_glyph(glyphs, screen.at(column, row));
        }
        append(svg, "<text x=\"", xs, "\" y=\"", std::to_string(top(row) + baseline), "\" fill=\"",
               hex_colour(colour), "\">", glyphs, "</text>\n");
        start = last;
    }
}

}  // namespace

std::string svg_screen(const CellScreen& screen) {
    const std::string width = std::to_string(CellScreen::columns * cell_width);
    const std::string height = std::to_string(CellScreen::rows * cell_height);
    std::string svg;
    append(svg,
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"",
           width, "\" height=\"", height, "\" viewBox=\"0 0 ", width, " ", height,
           "\" font-family=\"DejaVu Sans Mono, Liberation Mono, Consolas, monospace\" font-size=\"",
           font_size, "\" xml:space=\"preserve\" shape-rendering=\"crispEdges\">\n");
    for (int row = 1; row <= CellScreen::rows; ++row) append_backgrounds(svg, screen, row);
    for (int row = 1; row <= CellScreen::rows; ++row) append_texts(svg, screen, row);
    svg += "</svg>\n";
    return svg;
}

}  // namespace tools
