/*
 * Drives the text-mode console calls, such as gotoxy, putch and gettext, and checks the cells,
 * cursor and attribute they leave behind. The calls take no screen argument: they act on shared
 * console state, which the fixture ties to a scripted device before each test and which the tests
 * read back through console::screen(). Positions count from 1, over 80 columns and 25 rows. Time
 * and keys come from the device, so waits and tones are checked on a virtual clock.
 */
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/scripted_device.h"
#include "test_helpers.h"

namespace {

// GoogleTest builds a new fixture for each test, so keys, frames and clock time never carry over.
// Attaching in SetUp also has to come before any console call of the test body.
class ConsoleScreen : public ::testing::Test {
  protected:
    void SetUp() override { console::attach(device); }
    const console::CellScreen& screen() { return console::screen(); }
    console::ScriptedDevice device;
};

TEST_F(ConsoleScreen, EightyCharactersFromRow24WrapToRow25WithoutScrolling) {
    textbackground(1);
    gotoxy(1, 24);
    for (int i = 0; i < 80; ++i) putch('A' + i % 26);
    EXPECT_EQ(screen().cursor_column(), 1);
    EXPECT_EQ(screen().cursor_row(), 25);
    EXPECT_EQ(screen().at(1, 24).character, 'A');
    // 79 % 26 is 1, so the last of the 80 characters is a 'B'.
    EXPECT_EQ(screen().at(80, 24).character, 'A' + 79 % 26);
    // Shows that nothing scrolled: a scroll would have filled row 25 with the current background,
    // giving 0x17 instead of the untouched 0x07.
    EXPECT_EQ(screen().at(1, 25).attribute, 0x07);
}

TEST_F(ConsoleScreen, WritingPastTheLastCellScrollsAndFillsTheNewRowInTheCurrentAttribute) {
    gotoxy(1, 1);
    putch('T');
    gotoxy(1, 2);
    putch('S');
    textbackground(2);
    gotoxy(80, 25);
    putch('Z');
    EXPECT_EQ(screen().at(1, 1).character, 'S');
    EXPECT_EQ(screen().at(80, 24).character, 'Z');
    // The attribute holds the background in its high half and the foreground in its low half:
    // background 2 over the normal foreground 7 is 0x27.
    EXPECT_EQ(screen().at(1, 25), (console::Cell{' ', 0x27}));
    EXPECT_EQ(screen().cursor_column(), 1);
    EXPECT_EQ(screen().cursor_row(), 25);
}

TEST_F(ConsoleScreen, OffScreenPositionsLeaveTheCursorWhereItWas) {
    gotoxy(10, 5);
    // The first four pairs each put one coordinate a single step outside 1 to 80 or 1 to 25; the
    // last is outside in both.
    for (auto [x, y] : {std::pair{0, 5}, {81, 1}, {1, 0}, {1, 26}, {-3, -3}}) {
        gotoxy(x, y);
        EXPECT_EQ(screen().cursor_column(), 10) << x << "," << y;
        EXPECT_EQ(screen().cursor_row(), 5) << x << "," << y;
    }
}

TEST_F(ConsoleScreen, ColoursFollowTheTextModeRules) {
    EXPECT_EQ(screen().attribute(), 0x07);  // the normal attribute comes first
    textcolor(14);
    textbackground(14);  // only three bits: brown
    // 14 is 1110 in binary and its low three bits are 6, so background 6 with foreground 14 gives
    // 0x6E.
    EXPECT_EQ(screen().attribute(), 0x6E);
    textcolor(4);
    EXPECT_EQ(screen().attribute(), 0x64);
    normvideo();
    EXPECT_EQ(screen().attribute(), 0x07);
}

TEST_F(ConsoleScreen, ClearBlanksInTheCurrentAttributeAndHomesTheCursor) {
    gotoxy(40, 12);
    cputs("texto");
    textbackground(0);
    textcolor(15);
    clrscr();
    for (const auto& cell : screen().cells()) ASSERT_EQ(cell, (console::Cell{' ', 0x0F}));
    EXPECT_EQ(screen().cursor_column(), 1);
    EXPECT_EQ(screen().cursor_row(), 1);
}

TEST_F(ConsoleScreen, CprintfWritesTextAndDecimalNumbersAtTheirNaturalWidth) {
    const struct {
        int first, second;
        const char* expected;
    } cases[] = {{0, 3, "  0 e 3 s% "}, {12, -4, "  12 e -4 s% "}, {1234, 0, "  1234 e 0 s% "}};
    for (const auto& c : cases) {
        gotoxy(1, 1);
        cprintf("  %d e %d s%% ", c.first, c.second);
        // The cursor starts in column 1, so its column minus 1 is the number of characters
        // written, trailing space included: 13 for the values 12 and -4.
        EXPECT_EQ(test_helpers::text_at(screen(), 1, 1, screen().cursor_column() - 1), c.expected);
    }
}

TEST_F(ConsoleScreen, SavedRectangleIsPutBackExactly) {
    for (int y = 1; y <= 25; ++y) {
        textcolor(y % 16);
        textbackground(y % 8);
        gotoxy(1, y);
        // Stops at column 79 because a character in column 80 of row 25 would scroll the whole
        // screen.
        for (int x = 1; x <= 79; ++x) putch((x * y) % 256);
    }
    const console::CellScreen before = screen();
    // Columns 61 to 80 are 20, rows 5 to 11 are 7, and each cell takes two bytes: its character,
    // then its attribute.
    unsigned char saved[20 * 7 * 2];
    gettext(61, 5, 80, 11, saved);
    textbackground(5);
    for (int y = 5; y <= 11; ++y) {
        gotoxy(61, y);
        for (int x = 61; x <= 80; ++x) putch('#');
    }
    gotoxy(3, 3);
    puttext(61, 5, 80, 11, saved);
    EXPECT_EQ(screen().cells(), before.cells());
    EXPECT_EQ(screen().cursor_column(), 3);
    EXPECT_EQ(saved[0], before.at(61, 5).character);
    EXPECT_EQ(saved[1], before.at(61, 5).attribute);
}

TEST_F(ConsoleScreen, WaitsShowTheScreenFirst) {
    device.type(console::KeyScript{}.text("x"));
    gotoxy(5, 5);
    putch('a');
    delay(500);
    EXPECT_EQ(device.frames().back().at(5, 5).character, 'a');
    EXPECT_EQ(device.now(), std::chrono::milliseconds{500});
    putch('b');
    EXPECT_EQ(getch(), 'x');
    EXPECT_EQ(device.frames().back().at(6, 5).character, 'b');
    // The script held one key, so a second read has nothing left to return.
    EXPECT_THROW(getch(), console::ScriptEnded);
}

TEST_F(ConsoleScreen, TonesAreLoggedOnTheVirtualClock) {
    delay(30);
    sound(100);
    delay(50);
    nosound();
    // The tone starts at 30 ms, after the first delay, and lasts the 50 ms that pass before
    // nosound().
    EXPECT_EQ(device.tones(), (std::vector<console::PlayedTone>{
                                  {100, std::chrono::milliseconds{30}, std::chrono::milliseconds{50}}}));
}

}  // namespace
