#include "console/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/cp437.h"
#include "terminal_model.h"

namespace {

using namespace console::literals;

using console::CellScreen;
using console::ColourMode;
using console::Renderer;
using console::TerminalProfile;

// A box drawn with the code page 437 line characters: corners, horizontals, verticals.
struct BoxLines {
    std::uint8_t top_left, horizontal, top_right, vertical, bottom_left, bottom_right;
};
constexpr BoxLines single_lines{0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};
constexpr BoxLines double_lines{0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC};

void draw_box(CellScreen& screen, const BoxLines& lines, std::uint8_t attribute, int left, int top, int right,
              int bottom) {
    screen.set_attribute(attribute);
    const auto edge = [&](int row, std::uint8_t first, std::uint8_t last) {
        screen.move_cursor(left, row);
        screen.put(first);
        for (int column = left + 1; column < right; ++column) screen.put(lines.horizontal);
        screen.put(last);
    };
    edge(top, lines.top_left, lines.top_right);
    for (int row = top + 1; row < bottom; ++row) {
        screen.move_cursor(left, row);
        screen.put(lines.vertical);
        screen.move_cursor(right, row);
        screen.put(lines.vertical);
    }
    edge(bottom, lines.bottom_left, lines.bottom_right);
}

void write_at(CellScreen& screen, int column, int row, std::uint8_t attribute, const char* text) {
    screen.set_attribute(attribute);
    screen.move_cursor(column, row);
    screen.write(text);
}

// A screen like the quiz's: three box styles, coloured text with accented letters, a highlight bar.
CellScreen quiz_like_screen() {
    CellScreen screen;
    draw_box(screen, single_lines, 0x07, 1, 2, 80, 4);
    draw_box(screen, double_lines, 0x05, 2, 5, 21, 11);
    draw_box(screen, double_lines, 0x01, 20, 8, 63, 18);
    write_at(screen, 3, 3, 0x1E, " Historia "_cp);
    write_at(screen, 22, 10, 0x4F, " 1. La Península Ibérica               "_cp);
    write_at(screen, 22, 11, 0x07, " 2. ¿Año de la Reconquista?            "_cp);
    write_at(screen, 1, 24, 0x30, " Elija con las flechas y pulse Intro ");
    return screen;
}

struct Frame {
    Renderer renderer;
    TerminalModel model;
    std::string out;
    CellScreen shown;

    explicit Frame(TerminalProfile profile = {}, int columns = 80, int rows = 25)
        : renderer(profile), model(columns, rows) {
        renderer.place((columns - 80) / 2, (rows - 25) / 2, columns);
        model.background_colour_erase = profile.background_colour_erase;
        model.repeats = profile.repeat;
    }
    std::size_t draw_all(const CellScreen& next) {
        out.clear();
        renderer.draw_all(next, out);
        return replay(next);
    }
    std::size_t draw(const CellScreen& next) {
        out.clear();
        renderer.draw_changes(shown, next, out);
        return replay(next);
    }
    std::size_t replay(const CellScreen& next) {
        model.feed(out);
        shown = next;
        return out.size();
    }
    std::string differences() const {
        std::string found = model.differences(shown, renderer.profile().colours, (model.columns() - 80) / 2,
                                              (model.rows() - 25) / 2);
        if (model.unknown_sequences != 0) found += "sequences the model does not know\n";
        if (model.scrolls != 0) found += "the terminal scrolled\n";
        if (shown.cursor_shape().visible() != model.cursor_visible) found += "cursor visibility differs\n";
        if (shown.cursor_shape().visible() &&
            (model.cursor_column != (model.columns() - 80) / 2 + shown.cursor_column() - 1 ||
             model.cursor_row != (model.rows() - 25) / 2 + shown.cursor_row() - 1)) {
            found += "cursor position differs\n";
        }
        return found;
    }
};

// Random screens that change a little or a lot from one frame to the next, with the cursor anywhere.
class RandomEdits {
  public:
    explicit RandomEdits(unsigned seed) : random_(seed) {}
    void apply(CellScreen& screen) {
        const int edits = pick(0, 6);
        for (int i = 0; i < edits; ++i) {
            screen.set_attribute(static_cast<std::uint8_t>(pick(0, 255)));
            screen.move_cursor(pick(1, 80), pick(1, 24));
            const int length = pick(1, 3) == 1 ? pick(1, 160) : pick(1, 12);
            const bool blanks = pick(0, 2) == 0;
            for (int k = 0; k < length; ++k) {
                screen.put(blanks ? std::uint8_t{' '} : static_cast<std::uint8_t>(pick(0, 255)));
            }
        }
        if (pick(0, 20) == 0) screen.clear();
        screen.move_cursor(pick(1, 80), pick(1, 25));
        const int shapes[][2] = {{12, 13}, {32, 0}, {0, 13}, {6, 7}};
        const auto& shape = shapes[pick(0, 3)];
        screen.set_cursor_shape({shape[0], shape[1]});
    }

  private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::mt19937 random_;
};

// A terminal whose terminfo entry has rep, ech and bce.
TerminalProfile repeating(TerminalProfile profile = {}) {
    profile.repeat = true;
    return profile;
}

// Without colour, the sample's highlight bar (background 4) and banners (background 6) in reverse video.
TerminalProfile without_colour() {
    TerminalProfile profile;
    profile.colours = ColourMode::none;
    profile.reverse_video_backgrounds = (1 << 4) | (1 << 6);
    return profile;
}

struct Setting {
    const char* what;
    TerminalProfile profile;
    int columns, rows;
};
const Setting settings[] = {
    {"16 colours", {}, 80, 25},
    {"24-bit colour", {ColourMode::truecolor}, 80, 25},
    {"no colour", without_colour(), 80, 25},
    {"centred in a larger terminal", {}, 100, 31},
    {"repeating", repeating(), 80, 25},
    {"repeating, 24-bit colour, centred", repeating({ColourMode::truecolor}), 100, 31},
    {"no background colour erase",
     {ColourMode::ansi16, console::GlyphSet::utf8, console::CursorControl::decscusr, false},
     80,
     25},
};

TEST(Renderer, EveryFrameShowsExactlyTheScreen) {
    for (const Setting& setting : settings) {
        Frame frame(setting.profile, setting.columns, setting.rows);
        CellScreen screen = quiz_like_screen();
        frame.draw_all(screen);
        ASSERT_EQ(frame.differences(), "") << setting.what << ", first frame";
        RandomEdits edits(7);
        for (int step = 0; step < 300; ++step) {
            edits.apply(screen);
            frame.draw(screen);
            ASSERT_EQ(frame.differences(), "") << setting.what << ", frame " << step;
        }
    }
}

TEST(Renderer, ARepaintAfterTheTerminalWasLostShowsTheScreenAgain) {
    Frame frame;
    const CellScreen screen = quiz_like_screen();
    frame.draw_all(screen);
    frame.model.feed("\x1b[0;7;31;43mgarbage\x1b[2J\x1b[5;5H");  // something else wrote to the terminal
    frame.draw_all(screen);
    EXPECT_EQ(frame.differences(), "");
}

TEST(Renderer, NothingChangedSendsNothing) {
    Frame frame;
    CellScreen screen = quiz_like_screen();
    frame.draw_all(screen);
    EXPECT_EQ(frame.draw(screen), 0u);
}

// A cursor standing on a blank takes the blank's foreground, so that colour is drawn like any other.
TEST(Renderer, ABlankWhoseForegroundChangedIsDrawn) {
    Frame frame;
    CellScreen screen = quiz_like_screen();
    frame.draw_all(screen);
    const int column = screen.cursor_column();
    const int row = screen.cursor_row();
    screen.set_attribute(0x0C);
    screen.move_cursor(1, 1);
    screen.put(' ');
    screen.move_cursor(column, row);
    EXPECT_GT(frame.draw(screen), 0u);
    EXPECT_EQ(frame.differences(), "");
}

TEST(Renderer, AFirstFrameOfBlanksIsOneClear) {
    Frame frame;
    CellScreen screen;
    screen.set_cursor_shape({32, 0});
    EXPECT_LE(frame.draw_all(screen), 20u);
    EXPECT_EQ(frame.differences(), "");
}

// The highlight bar moving one option down: two rows of 40 cells change colour. 80 glyphs, one move to the
// first row, one to the second, and both colours set twice is what any renderer must send.
TEST(Renderer, MovingTheHighlightBarCostsLittleMoreThanTheCellsThemselves) {
    Frame frame;
    CellScreen screen = quiz_like_screen();
    screen.set_cursor_shape({32, 0});
    const auto option = [&](int row, std::uint8_t attribute) {
        screen.set_attribute(attribute);
        screen.move_cursor(21, row);
        screen.write(" 3. Una opción de cuarenta caracteres  "_cp);
    };
    option(13, 0x1F);
    option(14, 0x1F);
    option(13, 0x4F);
    frame.draw_all(screen);
    option(13, 0x1F);
    option(14, 0x4F);
    const std::size_t bytes = frame.draw(screen);
    EXPECT_EQ(frame.differences(), "");
    EXPECT_LE(bytes, 80u + 2 * 8 + 6 + 5 + 6);
}

TEST(Renderer, OnlyTheColourThatChangedIsSent) {
    Frame frame;
    CellScreen screen = quiz_like_screen();
    screen.set_cursor_shape({32, 0});
    screen.move_cursor(40, 25);  // drawn last, so its colours are the terminal's current ones
    screen.set_attribute(0x07);
    screen.write("abc");
    frame.draw_all(screen);
    screen.move_cursor(41, 25);
    screen.set_attribute(0x0F);
    screen.put('b');
    // a move (at most a CUP, 7 bytes), ESC[97m and the letter
    EXPECT_LE(frame.draw(screen), 7u + 5 + 1);
    EXPECT_EQ(frame.differences(), "");
}

TEST(Renderer, RunsOfBlanksAreErased) {
    for (const int columns : {80, 100}) {
        Frame frame({}, columns, 25);
        CellScreen screen;
        screen.set_cursor_shape({32, 0});
        screen.move_cursor(1, 12);
        for (int i = 0; i < 80; ++i) screen.put('x');
        screen.move_cursor(1, 13);
        for (int i = 0; i < 80; ++i) screen.put('y');
        frame.draw_all(screen);
        screen.set_attribute(0x07);
        screen.move_cursor(1, 12);
        for (int i = 0; i < 80; ++i) screen.put(' ');
        screen.move_cursor(11, 13);
        for (int i = 0; i < 60; ++i) screen.put(' ');
        EXPECT_LE(frame.draw(screen), 24u) << columns;
        EXPECT_EQ(frame.differences(), "") << columns;
    }
}

// Clearing a full screen, in another colour than the blanks had, is one clear whatever was on it; so is a
// new screen where a few cells happen to stay as they were; but when a row stays as it was, the clear would
// redraw it, so the changes go row by row instead.
TEST(Renderer, AClearIsUsedOnlyWhereItRedrawsNoRowThatStaysAsItWas) {
    Frame frame;
    CellScreen screen = quiz_like_screen();
    screen.set_cursor_shape({32, 0});
    frame.draw_all(screen);
    screen.set_attribute(0x1F);
    screen.clear();
    EXPECT_LE(frame.draw(screen), 12u);
    EXPECT_EQ(frame.differences(), "");

    frame.draw_all(quiz_like_screen());
    CellScreen next;
    next.set_cursor_shape({32, 0});
    write_at(next, 1, 24, 0x30, " Elija ");  // as the old screen had it on that row
    write_at(next, 30, 12, 0x4F, " Otra pantalla ");
    frame.model.forget_written_rows();
    // the cursor hidden, a clear in the blanks' colours, then two moves, two colours and the texts
    EXPECT_LE(frame.draw(next), 6u + 8 + 4 + 2 * (8 + 8) + 15 + 7);
    EXPECT_EQ(frame.differences(), "");

    CellScreen kept = quiz_like_screen();
    kept.set_cursor_shape({32, 0});
    frame.draw_all(kept);
    for (int row = 4; row <= 25; ++row) {
        kept.set_attribute(0x0F);
        kept.move_cursor(1, row);
        for (int column = 1; column <= (row == 25 ? 79 : 80); ++column) kept.put(' ');
    }
    frame.model.forget_written_rows();
    frame.draw(kept);
    EXPECT_EQ(frame.differences(), "");
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(frame.model.row_written[static_cast<std::size_t>(row)]) << row;
}

// Where the terminal repeats a character (REP), a box's edge goes out as its corner, one line character and
// a repeat; a run of blanks before text is printed that way too when that is what reaches the text soonest.
TEST(Renderer, RunsOfOneCharacterAreRepeatedWhereTheTerminalCan) {
    CellScreen screen;
    screen.set_cursor_shape({32, 0});
    draw_box(screen, double_lines, 0x1F, 1, 1, 80, 25);
    Frame plain;
    Frame repeating_frame(repeating());
    const std::size_t without = plain.draw_all(screen);
    const std::size_t with = repeating_frame.draw_all(screen);
    EXPECT_EQ(repeating_frame.differences(), "");
    EXPECT_GT(without, 2u * 78 * 3);
    EXPECT_LE(with, 2u * (3 + 3 + 5 + 3) + 23 * 20);  // two edges; each side: a move and two verticals

    CellScreen next = screen;
    write_at(next, 2, 12, 0x1F, "                    texto");
    repeating_frame.draw(next);
    EXPECT_EQ(repeating_frame.differences(), "");
}

TEST(Renderer, TheCursorIsMirroredInPlaceVisibilityAndShape) {
    Frame frame;
    CellScreen screen;
    screen.set_cursor_shape({32, 0});
    frame.draw_all(screen);
    EXPECT_FALSE(frame.model.cursor_visible);

    screen.set_cursor_shape({12, 13});  // a thin underline
    screen.move_cursor(28, 3);
    frame.draw(screen);
    EXPECT_EQ(frame.differences(), "");
    EXPECT_EQ(frame.model.cursor_style, 3);

    screen.set_cursor_shape({0, 13});  // a block
    frame.draw(screen);
    EXPECT_EQ(frame.model.cursor_style, 1);

    screen.move_cursor(29, 3);
    EXPECT_LE(frame.draw(screen), 3u);  // one step right
    EXPECT_EQ(frame.differences(), "");

    screen.set_cursor_shape({32, 13});
    frame.draw(screen);
    EXPECT_FALSE(frame.model.cursor_visible);
    EXPECT_EQ(frame.draw(screen), 0u);
}

TEST(Renderer, TheLinuxConsoleGetsItsOwnCursorShapeSequence) {
    Frame frame({ColourMode::ansi16, console::GlyphSet::utf8, console::CursorControl::linux_console});
    CellScreen screen;
    frame.draw_all(screen);
    EXPECT_EQ(frame.model.linux_cursor, 2);
    EXPECT_EQ(frame.model.cursor_style, 0);
}

TEST(Renderer, ColoursAreMappedByNameNotByNumber) {
    Frame frame;
    CellScreen screen;
    screen.set_attribute(0x41);  // blue on red
    screen.put('x');
    screen.set_attribute(0x6C);  // light red on brown
    screen.put('y');
    frame.draw_all(screen);
    EXPECT_EQ(frame.model.at(0, 0).foreground, 4);  // blue is ANSI 4 (SGR 34)
    EXPECT_EQ(frame.model.at(0, 0).background, 1);  // red is ANSI 1 (SGR 41)
    EXPECT_EQ(frame.model.at(1, 0).foreground, 9);  // bright red (SGR 91)
    EXPECT_EQ(frame.model.at(1, 0).background, 3);  // brown is ANSI 3 (SGR 43)
}

TEST(Renderer, EveryCodeHasItsGlyph) {
    Frame frame;
    CellScreen screen;
    for (int code = 0; code < 256; ++code) {
        screen.move_cursor(1 + code % 64, 1 + code / 64);
        screen.put(static_cast<std::uint8_t>(code));
    }
    frame.draw_all(screen);
    EXPECT_EQ(frame.differences(), "");
    EXPECT_EQ(frame.model.at(1, 0).glyph, U'\u263A');
    EXPECT_EQ(frame.model.at(0, 3).glyph, U'\u2514');
}

TEST(Renderer, TheSteadyStateDoesNotGrowItsBuffer) {
    Frame frame;
    frame.out.reserve(64 * 1024);
    const char* const buffer = frame.out.data();
    CellScreen screen = quiz_like_screen();
    frame.draw_all(screen);
    RandomEdits edits(11);
    for (int step = 0; step < 100; ++step) {
        edits.apply(screen);
        frame.draw(screen);
    }
    EXPECT_EQ(frame.out.data(), buffer);
}

}  // namespace

namespace {

// Drawing a frame after others must leave the terminal as drawing it afresh would.
std::string unlike_a_fresh_draw(const Frame& frame) {
    Frame fresh(frame.renderer.profile(), frame.model.columns(), frame.model.rows());
    fresh.draw_all(frame.shown);
    for (int row = 0; row < frame.model.rows(); ++row) {
        for (int column = 0; column < frame.model.columns(); ++column) {
            if (!TerminalModel::look_alike(frame.model.at(column, row), fresh.model.at(column, row))) {
                return "cell " + std::to_string(column) + "," + std::to_string(row);
            }
        }
    }
    return frame.model.unknown_sequences == 0 ? "" : "unknown sequences";
}

TerminalProfile without_utf8(TerminalProfile profile = {}) {
    profile.glyphs = console::GlyphSet::dec_graphics;
    return profile;
}

TEST(Renderer, WithoutUtf8BoxesAreLineDrawingAndLettersLoseTheirAccents) {
    Frame frame(without_utf8());
    const CellScreen screen = quiz_like_screen();
    frame.draw_all(screen);
    std::u32string top_line(80, U'─');
    top_line.front() = U'┌';
    top_line.back() = U'┐';
    EXPECT_EQ(frame.model.row_text(1), top_line);
    EXPECT_EQ(frame.model.row_text(4).substr(0, 22),
              U" ┌──────────────────┐ ");  // double lines become single
    EXPECT_EQ(frame.model.row_text(10).substr(21, 29), U" 2. ?Ano de la Reconquista?  ");
    EXPECT_EQ(frame.model.row_text(23).substr(0, 9), U" Elija co");
    RandomEdits edits(5);
    CellScreen next = screen;
    for (int step = 0; step < 150; ++step) {
        edits.apply(next);
        frame.draw(next);
        ASSERT_EQ(unlike_a_fresh_draw(frame), "") << "frame " << step;
    }
}

TEST(Renderer, OnTheLinuxConsoleABrightColourDoesNotLeaveItsBoldBehind) {
    TerminalProfile linux_console;
    linux_console.bright_is_bold = true;
    Frame frame(linux_console);
    CellScreen screen;
    screen.set_attribute(0x0F);
    screen.put('W');
    screen.set_attribute(0x07);
    screen.put('g');
    frame.draw_all(screen);
    EXPECT_NE(frame.out.find("\x1b[22;37m"), std::string::npos);
    EXPECT_EQ(frame.differences(), "");
}

TEST(Renderer, WithoutColourTheBackgroundsTheProgramNamesAreReversed) {
    Frame frame(without_colour());
    CellScreen screen = quiz_like_screen();
    screen.set_attribute(0x64);  // red on brown, the banners
    screen.move_cursor(5, 14);
    screen.write(" CORRECTO ");
    frame.draw_all(screen);
    EXPECT_EQ(frame.differences(), "");
    EXPECT_TRUE(frame.model.at(21, 9).reverse);  // the highlighted option, white on red
    EXPECT_TRUE(frame.model.at(4, 13).reverse);  // a banner's leading blank
    EXPECT_FALSE(frame.model.at(21, 10).reverse);
}

TEST(Renderer, TheNoticeIsCentredAndBrokenAtSpaces) {
    Frame frame({}, 30, 10);
    frame.renderer.draw_notice("uno dos tres cuatro cinco seis siete ocho", 30, 10, frame.out);
    frame.model.feed(frame.out);
    EXPECT_EQ(frame.model.unknown_sequences, 0);
    EXPECT_FALSE(frame.model.cursor_visible);
    EXPECT_EQ(frame.model.row_text(4), U"uno dos tres cuatro cinco seis");
    EXPECT_EQ(frame.model.row_text(5), U"          siete ocho          ");
}

}  // namespace
