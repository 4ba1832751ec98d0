/*
 * Checks the SVG picture drawn from a CellScreen by writing a few cells, rendering the whole
 * screen and searching the result for exact elements. The expected strings fix the geometry: cells
 * are 10 by 19 units, so 80 by 25 of them make 800 by 475. They also fix the attribute order and
 * number format, so changing the output's layout breaks these tests even if the picture looks the
 * same.
 */
#include "tools/svg_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using console::CellScreen;

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Columns and rows count from 1 on the screen but from 0 in the picture: row 24 has its top at 23
// * 19 = 437 and its text baseline 15 lower, at 452.
TEST(SvgScreen, AFrameShowsEachGlyphInItsColoursOnMergedBackgrounds) {
    CellScreen screen;
    screen.set_attribute(0x1E);  // yellow on blue
    screen.write("A<&\x82");
    screen.set_attribute(0x4F);  // white on red
    screen.move_cursor(80, 24);  // the last cell would scroll the screen
    screen.put(0xC9);

    const std::string svg = tools::svg_screen(screen);
    EXPECT_NE(svg.find("width=\"800\" height=\"475\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"40\" height=\"19\" fill=\"#0000AA\"/>"),
              std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"40\" y=\"0\" width=\"760\" height=\"19\" fill=\"#000000\"/>"),
              std::string::npos);
    EXPECT_NE(svg.find("<text x=\"0 10 20 30\" y=\"15\" fill=\"#FFFF55\">A&lt;&amp;é</text>"),
              std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"790\" y=\"437\" width=\"10\" height=\"19\" fill=\"#AA0000\"/>"),
              std::string::npos);
    EXPECT_NE(svg.find("<text x=\"790\" y=\"452\" fill=\"#FFFFFF\">╔</text>"), std::string::npos);
    // The other 23 rows are one black run each, so 23 + 2 + 2 = 27 rectangles.
    EXPECT_EQ(occurrences(svg, "<rect"), 23 + 2 + 2);  // rows 1 and 24 have two runs each
    EXPECT_EQ(occurrences(svg, "<text"), 2);
}

// Neighbouring cells differ in colour here, so none merge and each has its own element 10 wide.
TEST(SvgScreen, ColourNumbersAreTheClassicPalette) {
    const char* palette[16] = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
                               "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
                               "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};
    CellScreen screen;
    for (int colour = 0; colour < 16; ++colour) {
        screen.move_cursor(colour + 1, 2);
        screen.set_attribute(static_cast<std::uint8_t>(colour));
        screen.put('X');
        screen.move_cursor(colour + 1, 3);
        screen.set_attribute(static_cast<std::uint8_t>(colour << 4));  // 8-15 set the blink bit
        screen.put(' ');
    }
    const std::string svg = tools::svg_screen(screen);
    for (int colour = 0; colour < 16; ++colour) {
        const std::string x = std::to_string(colour * 10);
        EXPECT_NE(svg.find("<text x=\"" + x + "\" y=\"34\" fill=\"" + palette[colour] + "\">X</text>"),
                  std::string::npos)
            << "foreground " << colour;
    }
    for (int colour = 0; colour < 8; ++colour) {
        const std::string x = std::to_string(colour * 10);
        EXPECT_NE(svg.find("<rect x=\"" + x + "\" y=\"38\" width=\"10\" height=\"19\" fill=\"" +
                           palette[colour] + "\"/>"),
                  std::string::npos)
            << "background " << colour;
    }
    // 0x80 has background bits 0 plus the blink bit, so it must come out black, not as palette
    // entry 8.
    EXPECT_NE(svg.find("<rect x=\"80\" y=\"38\" width=\"10\" height=\"19\" fill=\"#000000\"/>"),
              std::string::npos);
}

TEST(SvgScreen, BlanksDrawNothingAndJoinTheTextAroundThem) {
    CellScreen screen;
    EXPECT_EQ(occurrences(tools::svg_screen(screen), "<text"), 0);
    // Backgrounds merge along a row but not across rows: one rectangle for each of the 25.
    EXPECT_EQ(occurrences(tools::svg_screen(screen), "<rect"), 25);

    screen.move_cursor(3, 1);
    screen.write("FIN");
    // Only the foreground differs from the letters' 0x07, and a blank doesn't show it, so the text
    // run must not be split.
    screen.set_attribute(0x02);  // a blank in another colour
    screen.put(' ');
    screen.put(0xFF);  // the no-break space
    screen.put(0);
    screen.set_attribute(0x07);
    screen.write("DE");
    EXPECT_NE(tools::svg_screen(screen).find(
                  "<text x=\"20 30 40 50 60 70 80 90\" y=\"15\" fill=\"#AAAAAA\">FIN   DE</text>"),
              std::string::npos);
}

}  // namespace
