/*
 * Runs the topic dispatcher and then the whole program on a scripted console, and judges them by
 * the screen, the recorded frames and the tones. The tens of a code choose the subject bank and
 * the units the topic in it; the topics table pairs each valid code with its heading and supplies
 * the cases for the tests of valid codes. The whole-program tests queue every key first, attach
 * the device and call trivel1, which has to return by itself with no key missing or left over.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/scripted_device.h"
#include "src/banco.h"
#include "src/trivel1.h"
#include "test_helpers.h"

namespace {

using console::Cell;
using console::CellScreen;
using console::KeyScript;
using std::chrono::milliseconds;
using test_helpers::all_in_attribute;
using test_helpers::text_at;

struct Topic {
    int code;
    const char* heading;  // UTF-8
};

const Topic topics[] = {
    {0, " TEMA :     Prehistoria "},  {1, " TEMA :    Edad Antigua "},  {2, " TEMA :     Edad  Media "},
    {3, " TEMA :    Edad Moderna "},  {4, " TEMA :   Edad Reciente "},  {10, " TEMA :        Universo "},
    {11, " TEMA :       G. Física "}, {12, " TEMA :       P.Ibérica "}, {13, " TEMA :          Europa "},
    {14, " TEMA : Resto del mundo "}, {20, " TEMA :      Tecnología "}, {21, " TEMA :      Naturaleza "},
    {22, " TEMA :   Cuerpo Humano "}, {23, " TEMA :          Física "}, {24, " TEMA :         Química "},
    {30, " TEMA :        Sociedad "}, {31, " TEMA :       Filosofía "}, {32, " TEMA :        Diversos "},
    {33, " TEMA : Descubrimientos "}, {34, " TEMA :    Curiosidades "}, {40, " TEMA :      Morfología "},
    {41, " TEMA :        Sintaxis "}, {42, " TEMA :          Verbos "}, {43, " TEMA :      Ortografía "},
    {44, " TEMA :      Literatura "}, {50, " TEMA :         Deporte "}, {51, " TEMA :            Cine "},
    {52, " TEMA :            Arte "}, {53, " TEMA : Música  clásica "}, {54, " TEMA :  Música  actual "},
};

const tema* const banks[6] = {temas_historia, temas_geografi, temas_ciencias,
                              temas_humanida, temas_lenguaje, temas_artes};

// 24 cells from column 28 end at column 51, so every heading must be exactly 24 characters once
// converted.
bool shows_heading(const CellScreen& screen, const std::string& heading) {
    return text_at(screen, 28, 3, 24) == heading && all_in_attribute(screen, 28, 3, 24, 0x01);
}

// Only the background bits count: the foreground of a blank does not show, so 0x01 and 0x07 both
// pass.
bool blank_on_black(const Cell& cell) { return cell.character == ' ' && (cell.attribute & 0x70) == 0; }

class Dispatch : public ::testing::Test {
  protected:
    void SetUp() override {
        console::attach(device);
        // Yellow on green, so a dispatcher that skipped its clear, or cleared in the current
        // colours, would fail the blank_on_black checks.
        textcolor(14);
        textbackground(2);
        clrscr();
        gotoxy(30, 3);
        cputs("menu");
        gotoxy(7, 12);
    }
    // A real runner waits for the pupil's first key; the script has none, so it ends there.
    void run(int code) {
        // Swallowing ScriptEnded makes a topic that started and a code that did nothing look alike
        // to the caller; the tests tell them apart by the screen and the frames.
        try {
            lanza_tema(code);
        } catch (const console::ScriptEnded&) {
        }
    }
    const CellScreen& screen() { return console::screen(); }
    console::ScriptedDevice device;
};

class EachTopic : public Dispatch, public ::testing::WithParamInterface<Topic> {};

TEST_P(EachTopic, ClearsTheScreenAndShowsItsHeadingInBlueOnBlackBeforeItsRunner) {
    const std::string heading = console::cp437_from_utf8(GetParam().heading);
    ASSERT_EQ(heading.size(), 24u);
    run(GetParam().code);
    EXPECT_TRUE(shows_heading(screen(), heading));
    for (const CellScreen& frame : device.frames()) EXPECT_TRUE(shows_heading(frame, heading));
    EXPECT_TRUE(blank_on_black(screen().at(27, 3)));
    EXPECT_TRUE(blank_on_black(screen().at(52, 3)));
    for (int column = 1; column <= 80; ++column) {
        EXPECT_TRUE(blank_on_black(screen().at(column, 1))) << column;
        EXPECT_TRUE(blank_on_black(screen().at(column, 25))) << column;
    }
}

// Needs the question bank: each code's runner asks the first question of its own topic.
TEST_P(EachTopic, RunsItsOwnQuestions) {
    const int code = GetParam().code;
    run(code);
    // Code 23 gives banks[2][3], the fourth topic of temas_ciencias, and its first question.
    const char* statement = banks[code / 10][code % 10].pregunta[0].enuncia;
    const int length = static_cast<int>(std::strlen(statement));
    ASSERT_GT(length, 0);
    // Centred on 80 columns: a statement of 42 characters starts at column 19.
    const int column = (80 - length) / 2;
    EXPECT_EQ(text_at(screen(), column, 5, length), statement);
}

INSTANTIATE_TEST_SUITE_P(Dispatch, EachTopic, ::testing::ValuesIn(topics),
                         [](const auto& info) { return "Code" + std::to_string(info.param.code); });

class CodeWithoutTopic : public Dispatch, public ::testing::WithParamInterface<int> {};

TEST_P(CodeWithoutTopic, DoesNothingAtAll) {
    const CellScreen before = screen();
    run(GetParam());
    EXPECT_EQ(screen(), before);
    EXPECT_TRUE(device.frames().empty());
    EXPECT_TRUE(device.tones().empty());
}

// Valid units run from 0 to 4, so codes ending in 5 and 9 are the edges of the gap after a
// subject; 55 and up lie past the last topic, the negatives before the first.
INSTANTIATE_TEST_SUITE_P(Dispatch, CodeWithoutTopic,
                         ::testing::Values(5, 9, 15, 19, 25, 29, 35, 39, 45, 49, 55, 60, 77, 99, -2, -100),
                         [](const auto& info) {
                             // Test names may not hold a minus sign, so -2 becomes Minus2.
                             return (info.param < 0 ? "Minus" : "Code") +
                                    std::to_string(std::abs(info.param));
                         });

class WholeProgram : public ::testing::Test {
  protected:
    int run(const KeyScript& keys) {
        device.type(keys);
        console::attach(device);
        // If trivel1 throws, for instance because the script ran out, status stays -1 and the
        // caller's comparison with 0 fails too.
        int status = -1;
        EXPECT_NO_THROW(status = trivel1());
        return status;
    }
    // To be called after run. A fatal assertion in here leaves just this helper, and the calling
    // test goes on.
    void expect_start_tone_before_anything_is_drawn() {
        ASSERT_FALSE(device.tones().empty());
        EXPECT_EQ(device.tones().front(), (console::PlayedTone{100, milliseconds{0}, milliseconds{100}}));
        int start_tones = 0;
        // Counted by duration, since the tone for a wrong answer is also 100 Hz but lasts 50 ms.
        for (const auto& tone : device.tones()) start_tones += tone.duration == milliseconds{100};
        EXPECT_EQ(start_tones, 1);
        ASSERT_FALSE(device.frames().empty());
        for (const Cell& cell : device.frames().front().cells()) ASSERT_TRUE(blank_on_black(cell));
    }
    void expect_blank_screen_at_the_end() {
        for (const Cell& cell : console::screen().cells()) ASSERT_EQ(cell, (Cell{' ', 0x07}));
        EXPECT_TRUE(console::screen().cursor_shape().visible());
        EXPECT_EQ(device.keys_left(), 0u);
    }
    console::ScriptedDevice device;
};

TEST_F(WholeProgram, EscAtTheFirstMenuEndsWithoutATopic) {
    EXPECT_EQ(run(KeyScript{}.text("c").escape()), 0);
    expect_start_tone_before_anything_is_drawn();
    EXPECT_EQ(device.tones().size(), 1u);
    for (const CellScreen& frame : device.frames()) {
        for (const Topic& topic : topics) {
            EXPECT_FALSE(shows_heading(frame, console::cp437_from_utf8(topic.heading))) << topic.code;
        }
    }
    expect_blank_screen_at_the_end();
}

// Needs the title box, the prompts, the topic run and the bank: 2 and 3 choose P.Ibérica, the first
// question is answered wrong once, then every question right, and Esc at the menu ends the program.
TEST_F(WholeProgram, RoadOfOneSelection) {
    const correctas* answers = temas_geografi[2].correcta;
    // An index other than the right one: 2, or 1 when 2 is right.
    const int wrong = answers[0].exacto == 2 ? 1 : 2;
    KeyScript keys;
    keys.text("c").text("2").text("3").down(wrong).enter();
    // After the wrong answer the bar starts on the first option again, so the steps down are
    // counted afresh. A right answer is followed by one more key, a wrong one is not.
    keys.down(answers[0].exacto).enter().text("c");
    keys.down(answers[1].exacto).enter().text("c");
    keys.down(answers[2].exacto).enter().text("c");
    keys.escape();

    EXPECT_EQ(run(keys), 0);

    expect_start_tone_before_anything_is_drawn();
    // The start tone plus one for the single wrong answer; the three right ones add none.
    ASSERT_EQ(device.tones().size(), 2u);
    EXPECT_EQ(device.tones()[1].hertz, 100);
    EXPECT_EQ(device.tones()[1].duration, milliseconds{50});
    const std::string heading = console::cp437_from_utf8(" TEMA :       P.Ibérica ");
    bool heading_shown = false;
    for (const CellScreen& frame : device.frames())
        heading_shown = heading_shown || shows_heading(frame, heading);
    EXPECT_TRUE(heading_shown);
    expect_blank_screen_at_the_end();
}

// Nothing of a topic run or of a menu run carries over: the same topic chosen again starts from its first
// question, and the menu opens its list on the first entry again.
TEST_F(WholeProgram, TheSameTopicTwiceStartsAgainFromItsFirstQuestion) {
    KeyScript keys;
    keys.text("c");
    // Esc three times passes three questions. One step down reaches the second entry only from a
    // bar on the first: if the menu remembered its place, the second round would open another
    // topic and the count below would stay at 1.
    keys.text("1").down().enter().escape(3).text("c");
    keys.text("1").down().enter().escape(3).text("c");
    keys.escape();

    EXPECT_EQ(run(keys), 0);

    const std::string first_statement = temas_historia[1].pregunta[0].enuncia;
    int first_question_shown = 0;
    bool was_shown = false;
    for (const CellScreen& frame : device.frames()) {
        const bool shown = text_at(frame, 19, 5, 42) == first_statement;
        // Counts the changes from not shown to shown: frames shown, shown, hidden, shown give 2,
        // however many frames each visit records.
        first_question_shown += shown && !was_shown;
        was_shown = shown;
    }
    EXPECT_EQ(first_question_shown, 2);
    expect_blank_screen_at_the_end();
}

}  // namespace
