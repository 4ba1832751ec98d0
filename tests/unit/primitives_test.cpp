/*
 * Checks the basic console operations against a simulated screen: conversion of UTF-8 text to code
 * page 437, three box-drawing functions, cursor and colour settings, and two ways of reading a
 * key. The fixture attaches a scripted device before each of its tests; a test queues keys or
 * calls a primitive, then compares cells, attribute and cursor with exact values. The box tests
 * run once per style from a parameter table.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/scripted_device.h"
#include "menu_view.h"
#include "src/declara.h"
#include "src/menu1.h"
#include "src/menu2.h"
#include "test_helpers.h"

namespace {

using console::Cell;
using test_helpers::changed_cells;
using test_helpers::PrintTo;

class Primitives : public ::testing::Test {
  protected:
    void SetUp() override { console::attach(device); }
    const console::CellScreen& screen() { return console::screen(); }
    console::ScriptedDevice device;
};

TEST(Texts, LiteralsAreConvertedToCodePage437WithTheirWidth) {
    constexpr const auto& text = "¿Qué?ñ║"_cp;
    static_assert(text.width == 7);
    EXPECT_EQ(std::string(text), "\xA8Qu\x82?\xA4\xBA");
    // The euro sign has no code page 437 code and leaves no byte, so ten characters become nine.
    // The expected literal is split because \xA1A would be read as one hex escape.
    EXPECT_EQ(console::cp437_from_utf8("ECOLOGíA €"),
              "ECOLOG\xA1"
              "A ");
}

struct BoxCase {
    const char* name;
    void (*draw)(int, int, int, int);
    std::uint8_t attribute;
    std::uint8_t top_left, horizontal, top_right, vertical, bottom_left, bottom_right;
};

class Boxes : public Primitives, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(Boxes, FullWidthBoxDrawsOnlyTheBorderAndWrapsAfterTheRightCorners) {
    const BoxCase& box = GetParam();
    gotoxy(40, 3);
    cputs("inside");
    // A copy, because screen() returns a reference to the live screen that draw is about to
    // change.
    const console::CellScreen before = screen();
    box.draw(1, 2, 80, 4);
    EXPECT_EQ(screen().at(1, 2), (Cell{box.top_left, box.attribute}));
    for (int x = 2; x <= 79; ++x) {
        ASSERT_EQ(screen().at(x, 2), (Cell{box.horizontal, box.attribute}));
        ASSERT_EQ(screen().at(x, 4), (Cell{box.horizontal, box.attribute}));
    }
    EXPECT_EQ(screen().at(80, 2), (Cell{box.top_right, box.attribute}));
    EXPECT_EQ(screen().at(1, 3), (Cell{box.vertical, box.attribute}));
    EXPECT_EQ(screen().at(80, 3), (Cell{box.vertical, box.attribute}));
    EXPECT_EQ(screen().at(1, 4), (Cell{box.bottom_left, box.attribute}));
    EXPECT_EQ(screen().at(80, 4), (Cell{box.bottom_right, box.attribute}));
    EXPECT_EQ(screen().at(40, 3), before.at(40, 3));
    // Two full rows of 80 plus the two sides on row 3 make 162.
    EXPECT_EQ(changed_cells(before, screen()), 80 * 2 + 2);
    EXPECT_EQ(screen().attribute(), box.attribute);
    EXPECT_EQ(screen().cursor_column(), 1);
    EXPECT_EQ(screen().cursor_row(), 5);
}

TEST_P(Boxes, NarrowAndFlatBoxesHaveOnlyTheirCorners) {
    const BoxCase& box = GetParam();
    const console::CellScreen before = screen();
    box.draw(10, 10, 11, 11);
    EXPECT_EQ(screen().at(10, 10).character, box.top_left);
    EXPECT_EQ(screen().at(11, 10).character, box.top_right);
    EXPECT_EQ(screen().at(10, 11).character, box.bottom_left);
    EXPECT_EQ(screen().at(11, 11).character, box.bottom_right);
    EXPECT_EQ(changed_cells(before, screen()), 4);
    EXPECT_EQ(screen().cursor_column(), 12);
    EXPECT_EQ(screen().cursor_row(), 11);
}

INSTANTIATE_TEST_SUITE_P(AllStyles, Boxes,
                         ::testing::Values(BoxCase{"frame", frame, 0x0F, 218, 196, 191, 179, 192, 217},
                                           BoxCase{"frame2", frame2, 0x5F, 201, 205, 187, 186, 200, 188},
                                           BoxCase{"frame3", frame3, white_on_blue, 201, 205, 187, 186, 200,
                                                   188}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Primitives, CursorOffHidesAndCursorOnAlwaysGivesTheSameUnderline) {
    // A block shape and a doubled cursor_off come first, so a cursor_on that restored an earlier
    // shape would not give 12, 13.
    setcursorshape(0, 13);
    cursor_off();
    cursor_off();
    EXPECT_FALSE(screen().cursor_shape().visible());
    cursor_on();
    EXPECT_EQ(screen().cursor_shape(), (console::CursorShape{12, 13}));
}

TEST_F(Primitives, InvvideoSelectsWhiteOnRed) {
    textcolor(2);
    invvideo();
    EXPECT_EQ(screen().attribute(), white_on_red);
}

TEST_F(Primitives, TeclaGivesCharactersAsThemselvesAndExtendedKeysAsTheirScanCode) {
    device.type(console::KeyScript{}.enter().escape().up().left().right().down().text("HKMPñá").key(
        console::ScanCode::f1));
    // Up, left, right and down arrive as 72, 75, 77 and 80, the same values as the letters H, K, M
    // and P, so a caller of tecla cannot tell them apart.
    for (const int expected : {13, 27, 72, 75, 77, 80, 72, 75, 77, 80, 164, 160, 59})
        EXPECT_EQ(tecla(), expected);
    EXPECT_THROW(tecla(), console::ScriptEnded);
}

TEST_F(Primitives, GetTeclaReturnsTheRawBytes) {
    // One press of an extended key takes two calls here: a zero, then the scan code that tecla
    // gives at once.
    device.type(console::KeyScript{}.down());
    EXPECT_EQ(get_tecla(), 0);
    EXPECT_EQ(get_tecla(), 80);
}

}  // namespace
