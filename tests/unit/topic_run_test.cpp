/*
 * Plays a three-question topic with scripted keys and checks the screen at each key read, the
 * tones, the announcements and the counters. All keys are queued before mostrar() runs, and the
 * device keeps a copy of the screen for every byte read, so the tests find a moment afterwards by
 * searching those copies for a text on row 24 or a bar on a given row. An arrow key is two bytes
 * and therefore two reads; Enter, Esc and a letter are one. The last tests call the two prompts
 * directly, on a device that overwrites row 24 after each read.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "src/presenta.h"

namespace engine_test {
namespace {

using console::Cell;
using console::KeyScript;
using std::chrono::milliseconds;
using test_helpers::PrintTo;

// The padding counts in these lines: shows() compares all 79 columns, so one space more or less
// makes a search find nothing.
const texto<79>& help_line =
    " Utilice las flechas del cursor para elegir la respuesta. Esc para pasar  pág. "_cp;
const texto<79>& continue_prompt =
    "                      Pulsar  letra 'c' para continuar...                      "_cp;
const texto<79>& end_of_topic_prompt =
    "            FIN  DE  ESTE TEMA.  Pulsar letra 'c' para continuar...            "_cp;
const texto<24>& heading = " TEMA :       P.Ibérica "_cp;

// The same questions, with answers that match none of the five options.
constexpr tema unanswerable = [] {
    // Answers count from 0, so the options are 0 to 4: 5 is just past the last, -1 just before the
    // first.
    tema t = sample_topic;
    t.correcta[0].exacto = 5;
    t.correcta[1].exacto = -1;
    t.correcta[2].exacto = 7;
    return t;
}();

bool shows(const CellScreen& screen, const texto<79>& line) {
    return text_at(screen, 1, 24, 79) == line.text;
}

bool shows_banners(const CellScreen& screen) {
    // Both banners must be there, in text and colour; one alone does not count.
    for (const int column : {5, 65}) {
        if (text_at(screen, column, 14, 10) != " CORRECTO " ||
            !all_in_attribute(screen, column, 14, 10, 0x64)) {
            return false;
        }
    }
    return true;
}

bool is_blank(const CellScreen& screen, std::uint8_t attribute) {
    return std::all_of(screen.cells().begin(), screen.cells().end(), [&](const Cell& cell) {
        return cell == Cell{' ', attribute};
    });
}

class TopicRun : public EngineTest {
  protected:
    // Returns only once the end-of-topic prompt has read its c, so the script must lead all the
    // way there. A script that is too long shows up in keys_left().
    void play(const tema& topic, const KeyScript& keys) {
        device.type(keys);
        mostrar(topic.correcta, topic.pregunta);
    }
    // The key reads whose row 24 shows that line.
    std::vector<std::size_t> reads_showing(const texto<79>& line) const {
        return device.reads_showing([&line](const CellScreen& seen) { return shows(seen, line); });
    }
    // The reference points into the device's list, so it must not be kept across a clear() of
    // seen_by_reads or another play().
    const CellScreen& read(std::size_t k) const { return device.seen_by_reads.at(k); }
};

// The right answers of the sample topic, each followed by the c that leaves its prompt.
KeyScript first_right() { return KeyScript{}.down().enter().text("c"); }
KeyScript second_right() { return KeyScript{}.down(2).enter().text("c"); }
// One step up from option 1 wraps round to option 5, the right answer here.
KeyScript third_right() { return KeyScript{}.up().enter().text("c"); }

// Works byte by byte, so an arrow is carried over as its 0 and its scan code. The first script is
// taken by value and the caller's own stays as it was.
KeyScript then(KeyScript keys, const KeyScript& more) {
    for (const std::uint8_t key : more.bytes()) keys.byte(key);
    return keys;
}

// continue_prompts counts right answers except one to the last question, which leads to the
// end-of-topic prompt instead: three right answers give 2. banners_at_the_end is true when the
// last question was answered right, since a skip shows no banners.
struct RunCase {
    const char* name;
    const tema* topic;
    KeyScript keys;
    int tones, errors, skips;
    int continue_prompts;
    bool banners_at_the_end;
    const char* result;
};

class Runs : public TopicRun, public ::testing::WithParamInterface<RunCase> {};

TEST_P(Runs, CountErrorsAndSkipsAndEndOnABlankBlackScreen) {
    const RunCase& c = GetParam();
    play(*c.topic, c.keys);
    EXPECT_EQ(device.keys_left(), 0u);

    EXPECT_EQ(device.tones().size(), static_cast<std::size_t>(c.tones));
    for (const auto& tone : device.tones()) {
        EXPECT_EQ(tone.hertz, 100);
        EXPECT_EQ(tone.duration, milliseconds{50});
    }
    EXPECT_EQ(errores, c.errors);
    EXPECT_EQ(saltos, c.skips);
    EXPECT_EQ(bucle, 3);
    EXPECT_EQ(reads_showing(continue_prompt).size(), static_cast<std::size_t>(c.continue_prompts));

    const auto at_the_end = reads_showing(end_of_topic_prompt);
    ASSERT_EQ(at_the_end.size(), 1u);
    const CellScreen& last = read(at_the_end.front());
    const std::string result = console::cp437_from_utf8(c.result);
    // Measured after the conversion to CP437, where á is one byte and one cell; in UTF-8 it takes
    // two bytes and the width would be one too many.
    const int width = static_cast<int>(result.size());
    EXPECT_EQ(text_at(last, 21, 22, width), result);
    EXPECT_TRUE(all_in_attribute(last, 21, 22, width, white_on_red));
    // The red strip must fit the text exactly. It is 36 cells wide with one-digit counts, columns
    // 21 to 56, and 37 with 12 errors, so the cell checked on the right moves from column 57 to
    // 58.
    EXPECT_NE(last.at(20, 22).attribute, white_on_red);
    EXPECT_NE(last.at(21 + width, 22).attribute, white_on_red);
    EXPECT_TRUE(all_in_attribute(last, 1, 24, 79, 0x10));
    EXPECT_EQ(shows_banners(last), c.banners_at_the_end);

    EXPECT_TRUE(is_blank(screen(), 0x00));
    EXPECT_EQ(screen().attribute(), 0x00);
    EXPECT_EQ(screen().cursor_column(), 1);
    EXPECT_EQ(screen().cursor_row(), 1);
}

// In the last case the bar returns to option 1 after each error, so down(2) means option 3 and
// up() option 5. The first question thus refuses all five options and is left with Esc, the second
// is skipped at once, and the third takes one more error before its Esc: 6 errors and 3 skips.
INSTANTIATE_TEST_SUITE_P(
    KeyScripts, Runs,
    ::testing::Values(RunCase{"threeRightFirstAnswers", &sample_topic,
                              then(then(first_right(), second_right()), third_right()), 0, 0, 0, 2, true,
                              "   0 errores  0 saltos de páginas   "},
                      RunCase{"threeSkips", &sample_topic, KeyScript{}.escape(3).text("c"), 0, 0, 3, 0, false,
                              "   0 errores  3 saltos de páginas   "},
                      RunCase{"twoWrongThenRight", &sample_topic,
                              then(then(KeyScript{}.down(2).enter().enter(), first_right()),
                                   then(second_right(), third_right())),
                              2, 2, 0, 2, true, "   2 errores  0 saltos de páginas   "},
                      RunCase{"wrongThenEsc", &sample_topic,
                              then(KeyScript{}.enter().escape(), then(second_right(), third_right())), 1, 1,
                              1, 1, true, "   1 errores  1 saltos de páginas   "},
                      RunCase{"twelveErrorsWidenTheResultLine", &sample_topic,
                              then(then(KeyScript{}.enter(12), first_right()),
                                   then(second_right(), KeyScript{}.escape().text("c"))),
                              12, 12, 1, 2, false, "   12 errores  1 saltos de páginas   "},
                      RunCase{"anAnswerOutsideTheOptionsLeavesOnlyEsc", &unanswerable,
                              KeyScript{}
                                  .enter()
                                  .down()
                                  .enter()
                                  .down(2)
                                  .enter()
                                  .down(3)
                                  .enter()
                                  .up()
                                  .enter()
                                  .escape()
                                  .escape()
                                  .enter()
                                  .escape()
                                  .text("c"),
                              6, 6, 3, 0, false, "   6 errores  3 saltos de páginas   "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TopicRun, RightAnswerShowsBannersAndThePromptThenTheNextQuestionOnACleanScreen) {
    // Written before the topic starts, the heading shows when the screen is cleared: it is still
    // there at the first read and gone after the first continue prompt.
    gotoxy(28, 3);
    cputs(heading);
    play(sample_topic, then(then(first_right(), second_right()), third_right()));

    const auto prompts = reads_showing(continue_prompt);
    ASSERT_EQ(prompts.size(), 2u);
    // Option n is on row 8 + 2n, so the right options 2 and 3 leave the bar on rows 12 and 14. The
    // third right answer, option 5, is checked below on row 18.
    const int bar_row_at_prompt[] = {12, 14};
    for (std::size_t n = 0; n < prompts.size(); ++n) {
        SCOPED_TRACE("prompt " + std::to_string(n + 1));
        const CellScreen& at_prompt = read(prompts[n]);
        EXPECT_TRUE(all_in_attribute(at_prompt, 1, 24, 79, white_on_blue));
        EXPECT_TRUE(shows_banners(at_prompt));
        EXPECT_EQ(bar_rows(at_prompt), std::vector<int>{bar_row_at_prompt[n]});

        // The 'c' that leaves the prompt is one read, so the next one is the next question's first.
        const CellScreen& next_question = read(prompts[n] + 1);
        EXPECT_TRUE(shows(next_question, help_line));
        EXPECT_EQ(text_at(next_question, 1, 14, 18), std::string(18, ' '));
        EXPECT_TRUE(all_in_attribute(next_question, 1, 14, 18, 0x0F));
        EXPECT_EQ(text_at(next_question, 28, 3, 24), std::string(24, ' '));
        EXPECT_EQ(bar_rows(next_question), std::vector<int>{10});
    }
    EXPECT_EQ(text_at(read(0), 28, 3, 24), heading.text);

    const CellScreen& last = read(reads_showing(end_of_topic_prompt).at(0));
    EXPECT_TRUE(shows_banners(last));
    EXPECT_EQ(bar_rows(last), std::vector<int>{18});
    EXPECT_TRUE(device.tones().empty());
}

TEST_F(TopicRun, SkippedQuestionsFollowEachOtherOnTheSameScreen) {
    gotoxy(28, 3);
    cputs(heading);
    play(sample_topic, KeyScript{}.escape(3).text("c"));
    const auto& reads = device.seen_by_reads;
    ASSERT_EQ(reads.size(), 4u);
    for (std::size_t k = 0; k < reads.size(); ++k) {
        EXPECT_EQ(text_at(reads[k], 28, 3, 24), heading.text) << k;
        EXPECT_FALSE(shows_banners(reads[k])) << k;
    }
    // The fourth read is left out because row 24 then holds the end-of-topic prompt.
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_TRUE(shows(reads[k], help_line)) << k;
        EXPECT_EQ(text_at(reads[k], 19, 5, 42), sample_topic.pregunta[k].enuncia) << k;
        EXPECT_EQ(text_at(reads[k], 19, 6, 42), sample_topic.pregunta[k].subenuncia) << k;
    }
}

TEST_F(TopicRun, WrongAnswerBeepsAndAsksTheSameQuestionAgainFromOptionOne) {
    // Starts the clock away from zero, so the tones' start times are really tested. The second
    // begins at 1050 ms because the first lasts 50 ms and the keys take no time.
    delay(1000);
    play(sample_topic,
         then(KeyScript{}.down(2).enter().enter(), then(first_right(), KeyScript{}.escape(2).text("c"))));
    EXPECT_EQ(device.tones(),
              (std::vector<console::PlayedTone>{{100, milliseconds{1000}, milliseconds{50}},
                                                {100, milliseconds{1050}, milliseconds{50}}}));

    // The Enter on option 3 is the only read with the bar there; the question comes back at the next one.
    const auto on_third = device.reads_showing(bar_on(14));
    ASSERT_EQ(on_third.size(), 1u);
    const CellScreen& again = read(on_third.front() + 1);
    EXPECT_EQ(bar_rows(again), std::vector<int>{10});
    // Option 3 had the bar when it was refused, so its digit and text must be back in the colours
    // of an option without it.
    EXPECT_EQ(again.at(21, 14), (Cell{'3', red_on_blue}));
    EXPECT_TRUE(all_in_attribute(again, 22, 14, 38, 0x02));
    EXPECT_EQ(text_at(again, 19, 5, 42), sample_topic.pregunta[0].enuncia);
    EXPECT_TRUE(shows(again, help_line));
    EXPECT_EQ(errores, 2);
    EXPECT_EQ(saltos, 2);
}

TEST_F(TopicRun, SaysEachQuestionTheOptionUnderTheBarAndWhatEachAnswerGot) {
    play(sample_topic, KeyScript{}.enter().down().enter().text("c").escape(2).text("c"));
    const std::string help = "Utilice las flechas del cursor para elegir la respuesta. Esc para pasar pág.";
    const std::string first =
        "Pregunta: ¿Qué planeta está más cerca del Sol? Elija uno de estos cinco planetas.";
    // A wrong answer has the question, option 1 and the help said again, while moving the bar says
    // just the new option. CORRECTO is said once although two banners are drawn.
    EXPECT_EQ(
        test_helpers::said(device.announcements()),
        (std::vector<std::string>{first, "1. Venus", help, "Respuesta incorrecta.", first, "1. Venus", help,
                                  "2. Mercurio", "CORRECTO", "Pulsar letra 'c' para continuar...",
                                  "Pregunta: ¿Cuántas patas tiene una araña?", "1. Seis", help,
                                  "Pregunta: ¿En qué país está la ciudad de Lima? Es la capital de ese país.",
                                  "1. Chile", help, "1 errores 2 saltos de páginas",
                                  "FIN DE ESTE TEMA. Pulsar letra 'c' para continuar..."}));
}

TEST_F(TopicRun, ASecondTopicCountsFromZero) {
    play(sample_topic, KeyScript{}.enter(4).escape(3).text("c"));
    ASSERT_EQ(errores, 4);
    // Without this, at(0) would find the first topic's end prompt, with its 4 errors.
    device.seen_by_reads.clear();
    play(sample_topic, KeyScript{}.escape().escape().enter().escape().text("c"));
    EXPECT_EQ(text_at(read(reads_showing(end_of_topic_prompt).at(0)), 21, 22, 36),
              console::cp437_from_utf8("   1 errores  3 saltos de páginas   "));
}

// Overwrites row 24 after every key read, so each read shows whether the prompt was written again before it.
class ScribblingDevice : public WatchingDevice {
  public:
    std::uint8_t read_key_byte() override {
        // The base class must read first: it records the screen before the row is spoiled.
        const std::uint8_t key = WatchingDevice::read_key_byte();
        CellScreen& screen = console::screen();
        const std::uint8_t attribute = screen.attribute();
        const int column = screen.cursor_column();
        const int row = screen.cursor_row();
        screen.set_attribute(0x70);
        screen.move_cursor(1, 24);
        for (int x = 1; x <= 79; ++x) screen.put('#');
        // Cursor and colour go back as they were, so the prompt under test finds only row 24
        // changed.
        screen.move_cursor(column, row);
        screen.set_attribute(attribute);
        return key;
    }
};

struct PromptCase {
    const char* name;
    void (*prompt)();
    const texto<79>* text;
    std::uint8_t attribute;
    std::uint8_t attribute_after;
};

class Prompts : public ::testing::TestWithParam<PromptCase> {
  protected:
    void SetUp() override {
        console::attach(device);
        textcolor(3);
        textbackground(2);
        gotoxy(10, 10);
        cputs("algo en pantalla");
        // This is the one cell of row 24 beyond the 79 columns of the prompt; it must survive the
        // wait and vanish with the final clearing.
        gotoxy(80, 24);
        putch('#');
    }
    void wait_for(const KeyScript& keys) {
        device.type(keys);
        GetParam().prompt();
    }
    ScribblingDevice device;
};

TEST_P(Prompts, EveryByteButLowerCaseCWritesThePromptAgain) {
    const PromptCase& c = GetParam();
    wait_for(KeyScript{}.text("C").up().text("cz"));
    // The reads are C, the two bytes of the arrow, and c. The z stays queued, which shows that the
    // wait ended at the c.
    EXPECT_EQ(device.seen_by_reads.size(), 4u);
    for (const CellScreen& seen : device.seen_by_reads) {
        EXPECT_TRUE(shows(seen, *c.text));
        EXPECT_TRUE(all_in_attribute(seen, 1, 24, 79, c.attribute));
        EXPECT_EQ(seen.at(80, 24).character, '#');
    }
    EXPECT_EQ(device.keys_left(), 1u);
}

TEST_P(Prompts, AScanCodeOf99EndsTheWaitLikeTheLetterC) {
    // The prompt judges each byte by itself, and 99 is also the code of 'c', so the second byte of
    // this extended key ends the wait.
    wait_for(KeyScript{}.byte(0).byte(99).text("z"));
    EXPECT_EQ(device.seen_by_reads.size(), 2u);
    EXPECT_EQ(device.keys_left(), 1u);
}

TEST_P(Prompts, LeaveEveryCellASpaceOnBlackAndTheCursorHome) {
    const PromptCase& c = GetParam();
    wait_for(KeyScript{}.text("c"));
    EXPECT_TRUE(is_blank(console::screen(), c.attribute_after));
    EXPECT_EQ(console::screen().attribute(), c.attribute_after);
    EXPECT_EQ(console::screen().cursor_column(), 1);
    EXPECT_EQ(console::screen().cursor_row(), 1);
}

// The two leave different colours behind: continuar bright white on black, final black on black.
INSTANTIATE_TEST_SUITE_P(BothPrompts, Prompts,
                         ::testing::Values(PromptCase{"continuar", continuar, &continue_prompt, white_on_blue,
                                                      0x0F},
                                           PromptCase{"final", final, &end_of_topic_prompt, 0x10, 0x00}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine_test
