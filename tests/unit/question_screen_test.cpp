/*
 * Puts one question on the screen through opcion_pregunta and checks both the picture and the
 * choice it returns. ask queues the keys and makes the call; the screen seen by each key read is
 * kept in device.seen_by_reads, so a test can compare the picture before and after a step of the
 * bar as well as at the end. The result is the option's index from 0, or -1 for Esc. Two tables
 * cover the centring of the statement and the keys and clicks that move the bar.
 */
#include <cstring>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "src/menu2.h"

namespace engine_test {
namespace {

using console::Cell;
using console::KeyScript;
using test_helpers::PrintTo;

// Black on light grey, the colours mark_cells_left_alone sets with textcolor(0) and
// textbackground(7); the two must stay in step.
constexpr Cell marker{'#', 0x70};

class QuestionScreen : public EngineTest {
  protected:
    // Marks the rows between the options and the last cell of row 24, which the question screen must not
    // write.
    void mark_cells_left_alone() {
        textcolor(0);
        textbackground(7);
        // Options stand on the even rows 10 to 18, so the odd rows 9 to 19 are the gaps around
        // them inside the box.
        for (int row = 9; row <= 19; row += 2) {
            gotoxy(20, row);
            for (int x = 20; x <= 59; ++x) putch(marker.character);
        }
        gotoxy(80, 24);
        putch(marker.character);
        normvideo();
    }
    int ask(const preguntas* pregunta, int n, const KeyScript& keys) {
        device.type(keys);
        // From the box corner at 19, 8 the options start one column right and two rows down, at
        // 20, 10.
        return opcion_pregunta(pregunta, 19, 8, n);
    }
};

TEST_F(QuestionScreen, DrawsHelpLineStatementBoxAndPlainOptionsWithTheBarOnTheFirst) {
    mark_cells_left_alone();
    // Made visible first, so that the check at the end proves the question screen hides the
    // cursor.
    setcursorshape(12, 13);
    const preguntas& p = sample_topic.pregunta[0];
    EXPECT_EQ(ask(sample_topic.pregunta, 0, KeyScript{}.enter()), 0);

    // The screen as the first key read saw it: the drawing is done and no key has acted yet.
    const CellScreen& shown = device.seen_by_reads.at(0);
    EXPECT_EQ(
        text_at(shown, 1, 24, 79),
        std::string(" Utilice las flechas del cursor para elegir la respuesta. Esc para pasar  pág. "_cp));
    EXPECT_TRUE(all_in_attribute(shown, 1, 24, 79, 0x5E));
    EXPECT_EQ(shown.at(80, 24), marker);

    EXPECT_EQ(text_at(shown, 19, 5, 42), p.enuncia);
    EXPECT_EQ(text_at(shown, 19, 6, 42), p.subenuncia);
    for (const int row : {5, 6}) {
        EXPECT_TRUE(all_in_attribute(shown, 19, row, 42, 0x60)) << row;
        // The band covers columns 19 to 60, and the cells on either side must stay untouched.
        EXPECT_EQ(shown.at(18, row), Cell{}) << row;
        EXPECT_EQ(shown.at(61, row), Cell{}) << row;
    }

    for (int x = 20; x <= 59; ++x) {
        EXPECT_EQ(shown.at(x, 8), (Cell{205, white_on_blue})) << x;
        EXPECT_EQ(shown.at(x, 20), (Cell{205, white_on_blue})) << x;
    }
    EXPECT_EQ(shown.at(19, 8), (Cell{201, white_on_blue}));
    EXPECT_EQ(shown.at(60, 8), (Cell{187, white_on_blue}));
    EXPECT_EQ(shown.at(19, 20), (Cell{200, white_on_blue}));
    EXPECT_EQ(shown.at(60, 20), (Cell{188, white_on_blue}));
    for (int row = 9; row <= 19; ++row) {
        EXPECT_EQ(shown.at(19, row), (Cell{186, white_on_blue})) << row;
        EXPECT_EQ(shown.at(60, row), (Cell{186, white_on_blue})) << row;
    }

    for (int i = 0; i < 5; ++i) {
        const int row = 10 + 2 * i;
        EXPECT_EQ(text_at(shown, 20, row, 40), p.opciones[i]) << row;
        if (i == 0) {
            EXPECT_TRUE(all_in_attribute(shown, 20, row, 40, white_on_red));
            continue;
        }
        // A plain option has three parts: column 20 and columns 22 to 59 in 0x02, and between them
        // the number in red_on_blue, printed over the digit of the text.
        EXPECT_EQ(shown.at(20, row).attribute, 0x02) << row;
        EXPECT_EQ(shown.at(21, row), (Cell{static_cast<std::uint8_t>('1' + i), red_on_blue})) << row;
        EXPECT_TRUE(all_in_attribute(shown, 22, row, 38, 0x02)) << row;
    }
    for (int row = 9; row <= 19; row += 2)
        EXPECT_EQ(text_at(shown, 20, row, 40), std::string(40, '#')) << row;

    EXPECT_FALSE(screen().cursor_shape().visible());
    EXPECT_EQ(screen().attribute(), console::CellScreen::normal_attribute);
    EXPECT_EQ(bar_rows(screen()), std::vector<int>{10});
}

struct StatementCase {
    const char* name;
    int first_width;
    std::string second;
    int column;
};

class StatementColumn : public QuestionScreen, public ::testing::WithParamInterface<StatementCase> {};

// Both lines start where the first line is centred; the second line's own width plays no part.
TEST_P(StatementColumn, BothLinesStartWhereTheFirstIsCentred) {
    const StatementCase& c = GetParam();
    std::string first(static_cast<std::size_t>(c.first_width), 'e');
    // The leading blank makes a shift of a single column show in the text comparison.
    first[0] = ' ';
    preguntas p = sample_topic.pregunta[0];
    // The destination needs room for the text and its closing zero: 44 bytes for the widest line
    // here.
    std::strcpy(p.enuncia, first.c_str());
    std::strcpy(p.subenuncia, c.second.c_str());
    ask(&p, 0, KeyScript{}.escape());

    const struct {
        int row;
        const std::string& text;
    } lines[] = {{5, first}, {6, c.second}};
    for (const auto& line : lines) {
        const int width = static_cast<int>(line.text.size());
        EXPECT_EQ(text_at(screen(), c.column, line.row, width), line.text) << line.row;
        EXPECT_TRUE(all_in_attribute(screen(), c.column, line.row, width, 0x60)) << line.row;
        EXPECT_EQ(screen().at(c.column - 1, line.row), Cell{}) << line.row;
        EXPECT_EQ(screen().at(c.column + width, line.row), Cell{}) << line.row;
    }
}

// The column is half of what is left of 80, rounded down: widths 41 and 42 both give 19, 43 gives
// 18. The last two cases change the second line alone, which must leave the column at 19.
INSTANTIATE_TEST_SUITE_P(
    Widths, StatementColumn,
    ::testing::Values(StatementCase{"first41", 41, " segunda linea", 19},
                      StatementCase{"first42", 42, " segunda linea", 19},
                      StatementCase{"first43", 43, " segunda linea", 18},
                      StatementCase{"second43UnderFirst42", 42, " " + std::string(42, 's'), 19},
                      StatementCase{"blankSecondIsAnEmptyBrownBand", 42, std::string(42, ' '), 19}),
    [](const auto& info) { return std::string(info.param.name); });

struct NavigationCase {
    const char* name;
    KeyScript keys;
    int result;
    int bar_row;
};

class Navigation : public QuestionScreen, public ::testing::WithParamInterface<NavigationCase> {};

TEST_P(Navigation, KeysMoveTheBarAndEnterOrEscEndTheChoice) {
    const NavigationCase& c = GetParam();
    EXPECT_EQ(ask(sample_topic.pregunta, 1, c.keys), c.result);
    EXPECT_EQ(device.keys_left(), 0u);
    EXPECT_EQ(bar_rows(screen()), std::vector<int>{c.bar_row});
    const int option = (c.bar_row - 10) / 2;
    EXPECT_EQ(text_at(screen(), 20, c.bar_row, 40), sample_topic.pregunta[1].opciones[option]);
}

// Steps wrap among five options: up twice then down goes 0, 4, 3, 4. Capital P and H arrive as 80
// and 72, the values of the down and up keys, so PPH ends on option 1, while the lower-case
// letters do nothing. A click counts on an option's row in columns 20 to 59: on the bar it
// answers, on another option it just moves the bar there, so a second click or Enter is needed.
// Columns 19 and 60 and row 20 are the border, row 11 a gap.
INSTANTIATE_TEST_SUITE_P(
    Keys, Navigation,
    ::testing::Values(
        NavigationCase{"enterAtOnce", KeyScript{}.enter(), 0, 10},
        NavigationCase{"escAtOnce", KeyScript{}.escape(), -1, 10},
        NavigationCase{"upOnTheFirstWrapsToTheFifth", KeyScript{}.up().enter(), 4, 18},
        NavigationCase{"downOnTheFifthWrapsToTheFirst", KeyScript{}.down(4).down().enter(), 0, 10},
        NavigationCase{"downThreeTimes", KeyScript{}.down(3).enter(), 3, 16},
        NavigationCase{"upTwiceThenDown", KeyScript{}.up(2).down().enter(), 4, 18},
        NavigationCase{"escOnAnyOption", KeyScript{}.down(2).escape(), -1, 14},
        NavigationCase{"capitalPAndHMoveLikeDownAndUp", KeyScript{}.text("PPH").enter(), 1, 12},
        NavigationCase{"clickOnTheBarAnswers", KeyScript{}.click(25, 10), 0, 10},
        NavigationCase{"clickOnAnotherOptionMovesTheBarThere", KeyScript{}.click(59, 14).enter(), 2, 14},
        NavigationCase{"theSameOptionClickedTwiceIsAnswered", KeyScript{}.click(20, 18).click(40, 18), 4, 18},
        NavigationCase{"clicksBesideTheOptionsDoNothing",
                       KeyScript{}.click(19, 12).click(60, 12).click(30, 11).click(30, 20).enter(), 0, 10},
        NavigationCase{"otherKeysDoNothing",
                       KeyScript{}.left().right().text("hpx1 ").key(console::ScanCode::f1).enter(), 0, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// A step redraws the option left in the plain colours and the one reached under the bar, nothing else.
TEST_F(QuestionScreen, AStepOfTheBarChangesOnlyTheTwoOptionRows) {
    const struct {
        KeyScript step;
        int from_row, to_row;
    } steps[] = {{KeyScript{}.down(), 10, 12}, {KeyScript{}.up(), 10, 18}};
    for (const auto& s : steps) {
        // Reads pile up over the calls of ask; without this, front() would still be the picture
        // from the previous step.
        device.seen_by_reads.clear();
        ask(sample_topic.pregunta, 0, KeyScript{s.step}.enter());
        // Positions in seen_by_reads where the bar is on its goal; the first is the picture right
        // after the step.
        const auto stepped = device.reads_showing(bar_on(s.to_row));
        ASSERT_FALSE(stepped.empty()) << s.to_row;
        const CellScreen& before = device.seen_by_reads.front();
        const CellScreen& after = device.seen_by_reads.at(stepped.front());
        // Both rows change in all 40 cells, since even a character that stays gets another
        // attribute.
        EXPECT_EQ(changed_cells(before, after), 80);
        EXPECT_EQ(bar_rows(before), std::vector<int>{s.from_row});
        EXPECT_EQ(before.at(20, s.to_row).attribute, 0x02);
        EXPECT_EQ(text_at(after, 20, s.from_row, 40), text_at(before, 20, s.from_row, 40));
        EXPECT_EQ(after.at(21, s.from_row).attribute, red_on_blue);
        EXPECT_TRUE(all_in_attribute(after, 20, s.to_row, 40, white_on_red));
    }
}

// The bar shows the digit the text carries, a plain option the number the screen prints over it.
TEST_F(QuestionScreen, HighlightedOptionShowsItsTextsDigitPlainOneThePrintedNumber) {
    // The text says 7 while standing first, so the two sources of the number can be told apart: 7
    // from the text under the bar, 1 from the position once the bar has left.
    const auto& mislabelled = " 7. Venus                               "_cp;
    preguntas p = sample_topic.pregunta[0];
    p.opciones[0] = mislabelled;
    ask(&p, 0, KeyScript{}.down().enter());
    const auto stepped = device.reads_showing(bar_on(12));
    ASSERT_FALSE(stepped.empty());
    const CellScreen& on_bar = device.seen_by_reads.front();
    const CellScreen& off_bar = device.seen_by_reads.at(stepped.front());
    EXPECT_EQ(on_bar.at(21, 10), (Cell{'7', white_on_red}));
    EXPECT_EQ(off_bar.at(21, 10), (Cell{'1', red_on_blue}));
    EXPECT_EQ(on_bar.at(21, 12), (Cell{'2', red_on_blue}));
    EXPECT_EQ(off_bar.at(21, 12), (Cell{'2', white_on_red}));
}

}  // namespace
}  // namespace engine_test
