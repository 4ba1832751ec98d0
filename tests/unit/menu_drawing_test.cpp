/*
 * Draws the menu bar and its lists on a scripted screen and compares it cell by cell, character
 * and colour, with what was there before. The fixture fills the screen with a pattern; pon_menu
 * and pon_submenu then draw over it, and quita_submenu must bring back what its list covered. The
 * real menu is checked in its usual layout, and a small made-up one has texts too long for their
 * boxes, so that the order of drawing can be seen.
 */
#include <gtest/gtest.h>

#include <array>

#include "console/scripted_device.h"
#include "menu_view.h"
#include "src/menu1.h"
#include "src/trivel1.h"

namespace {

using console::Cell;

// A screen where every cell differs from its neighbours, so that any stray or missing write shows.
class MenuDrawing : public ::testing::Test {
  protected:
    void SetUp() override {
        console::attach(device);
        std::array<std::uint8_t, 80 * 25 * 2> pattern;
        for (std::size_t n = 0; n < 80 * 25; ++n) {
            // Each cell is a character byte followed by its colour byte. Characters cycle through
            // 90 values from "!", and a row is 80 cells, so neighbours differ both sideways and
            // downwards.
            pattern[2 * n] = static_cast<std::uint8_t>('!' + n % 90);
            pattern[2 * n + 1] = static_cast<std::uint8_t>(n * 7 % 128);
        }
        puttext(1, 1, 80, 25, pattern.data());
        // A copy, which later drawing does not change, while screen() shows the current state.
        before = screen();
    }
    const console::CellScreen& screen() { return console::screen(); }
    console::ScriptedDevice device;
    console::CellScreen before;
};

// WithParamInterface adds the list's index to a fixture that already derives from Test.
class EachMainList : public MenuDrawing, public ::testing::WithParamInterface<int> {};

TEST_P(EachMainList, ListIsDrawnInItsBoxAndRemovedWithoutATrace) {
    const int i = GetParam();
    const menus& m = menu_principal;
    // The box is 20 columns wide: the 18 of the text, from posiciones[i], and a side on each hand.
    const int left = m.posiciones[i] - 1;
    const int right = m.posiciones[i] + 18;
    pon_submenu(m, static_cast<std::int16_t>(i));

    EXPECT_EQ(screen().at(left, 5), (Cell{201, list_plain}));
    EXPECT_EQ(screen().at(right, 5), (Cell{187, list_plain}));
    EXPECT_EQ(screen().at(left, 11), (Cell{200, list_plain}));
    EXPECT_EQ(screen().at(right, 11), (Cell{188, list_plain}));
    for (int row = 6; row <= 10; ++row) {
        EXPECT_EQ(screen().at(left, row), (Cell{186, list_plain}));
        EXPECT_EQ(screen().at(right, row), (Cell{186, list_plain}));
    }
    // The first entry is on row 6, right under the top edge, and the fifth on row 10.
    for (int j = 0; j < 5; ++j) {
        EXPECT_TRUE(shows(screen(), m.posiciones[i], j + 6, m.subopciones[i][j], list_plain, 1,
                          m.subiniciales[i][j], list_key_plain))
            << "entry " << j << " is drawn plain";
    }
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const bool inside = column >= left && column <= right && row >= 5 && row <= 11;
            if (!inside) {
                // ASSERT stops at the first stray cell, where a misplaced box could otherwise
                // report hundreds.
                ASSERT_EQ(screen().at(column, row), before.at(column, row)) << column << "," << row;
            }
        }
    }

    quita_submenu(m, static_cast<std::int16_t>(i));
    // Compares the full screen, so both the drawing and its removal must use the same rectangle.
    EXPECT_EQ(screen().cells(), before.cells());
}

// Range leaves out its end, so the lists are 0 to 5.
INSTANTIATE_TEST_SUITE_P(MainMenu, EachMainList, ::testing::Range(0, 6));

TEST_F(MenuDrawing, SixthListEndsAtTheLastColumn) {
    pon_submenu(menu_principal, 5);
    EXPECT_EQ(screen().at(61, 5), (Cell{201, list_plain}));
    EXPECT_EQ(screen().at(80, 5), (Cell{187, list_plain}));
    EXPECT_EQ(screen().at(80, 11), (Cell{188, list_plain}));
    // The column just left of the box shows that fitting it against the edge did not shift it.
    EXPECT_EQ(screen().at(60, 5), before.at(60, 5));
}

TEST_F(MenuDrawing, BarShowsPlainLabelsInItsBoxAndLeavesTheRestOfRowThree) {
    const menus& m = menu_principal;
    pon_menu(m);
    const MenuView view = read_view(screen(), m);
    EXPECT_TRUE(view.coherent);
    EXPECT_EQ(view.bar, -1);
    EXPECT_EQ(screen().at(1, 2), (Cell{218, 0x0F}));
    EXPECT_EQ(screen().at(80, 4), (Cell{217, 0x0F}));
    EXPECT_EQ(screen().at(1, 3), (Cell{179, 0x0F}));
    EXPECT_EQ(screen().at(80, 3), (Cell{179, 0x0F}));
    // First and last column of each label, both included. The gaps, such as columns 13 and 14,
    // must keep the pattern: the bar does not clear its row.
    const int label_columns[6][2] = {{3, 12}, {15, 25}, {28, 37}, {40, 52}, {55, 64}, {67, 77}};
    for (int column = 2; column <= 79; ++column) {
        bool in_label = false;
        for (const auto& [first, last] : label_columns)
            in_label = in_label || (column >= first && column <= last);
        if (!in_label) {
            EXPECT_EQ(screen().at(column, 3), before.at(column, 3)) << column;
        }
    }
    for (int row = 5; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(screen().at(column, row), before.at(column, row));
    }
}

// Labels go under the box's sides and hot keys over them; list texts go under the list's box.
TEST_F(MenuDrawing, LabelsAndListTextsComeBeforeTheirBoxesAndHotKeysAfter) {
    menus m{};
    m.num_opciones = 2;
    m.opciones[0] = "Xyz";
    m.iniciales[0] = 'X';
    // Column 1 is where the box has its left side, so the hot key X has to be drawn after the side
    // to be seen there.
    m.columnas[0] = 1;
    m.opciones[1] = "Wabcdefgh";
    m.iniciales[1] = 'W';
    // Nine letters from column 72 end at 80, where the right side covers the h.
    m.columnas[1] = 72;
    // With a width of 10 the box has its sides at columns 29 and 40.
    m.posiciones[1] = 30;
    m.ancho[1] = 10;
    m.num_subopciones[1] = 2;
    m.subiniciales[1][0] = '1';
    m.subiniciales[1][1] = '2';
    m.subopciones[1][0] = " 1.Demasiado";  // 12 characters in a list 10 wide
    m.subopciones[1][1] = " 2.Poco";       // 7 characters

    pon_menu(m);
    EXPECT_EQ(screen().at(1, 3), (Cell{'X', bar_key_plain}));
    EXPECT_EQ(screen().at(2, 3), (Cell{'y', label_plain}));
    EXPECT_EQ(screen().at(79, 3), (Cell{'g', label_plain}));
    EXPECT_EQ(screen().at(80, 3), (Cell{179, 0x0F}));
    EXPECT_EQ(screen().at(72, 3), (Cell{'W', bar_key_plain}));

    const console::CellScreen with_bar = screen();
    pon_submenu(m, 1);
    // The text starts at column 30, so its twelve characters end at 41: the a at 39 is inside, the
    // d at 40 lies under the side, and the o at 41 sticks out.
    EXPECT_EQ(screen().at(39, 6), (Cell{'a', list_plain}));
    EXPECT_EQ(screen().at(40, 6), (Cell{186, list_plain}));
    EXPECT_EQ(screen().at(41, 6), (Cell{'o', list_plain}));
    EXPECT_EQ(screen().at(36, 7), (Cell{'o', list_plain}));
    // The short text ends at 36 and is not padded, so the background shows through up to the side.
    for (int column = 37; column <= 39; ++column) EXPECT_EQ(screen().at(column, 7), before.at(column, 7));

    // The comparison is with the screen as the bar left it, since before lacks the bar.
    quita_submenu(m, 1);
    EXPECT_EQ(screen().at(41, 6), (Cell{'o', list_plain})) << "what lies outside the rectangle stays";
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            if (column == 41 && row == 6) continue;
            ASSERT_EQ(screen().at(column, row), with_bar.at(column, row)) << column << "," << row;
        }
    }
}

}  // namespace
