/*
 * Plays the whole quiz, `trivel1`, on small banks built in the tests and judges it by the frames
 * that the scripted device recorded. The fixture's `play` types the keys and runs the quiz to its
 * end; its helpers then pick the question screens out of the frames by the text at fixed cells.
 * With these the tests compare orders of options between runs, look for leftovers of an earlier
 * question and count the questions asked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted_device.h"
#include "src/banco_propio.h"
#include "test_helpers.h"

// A teacher's bank in the whole quiz: its bar, and its answers shuffled each time a question comes up.
namespace {

using console::CellScreen;
using console::KeyScript;
using test_helpers::text_at;

// `right` counts from 0 in the order written, so 3 is Marte in `planets`, wherever the shuffle
// puts it.
gift::Bank one_question(std::vector<std::string> options, int right, bool keep_order = false) {
    return {{{"Ciencias", {{"Planetas", {{"Cual es?", "", std::move(options), right, keep_order}}}}}}};
}

class OwnBank : public ::testing::Test {
  protected:
    // Runs the quiz until it returns. A script that ends too soon throws, so each one has to leave
    // the menu with its last Esc. Without a seed the bank is played in the order written.
    void play(const gift::Bank& bank, std::optional<std::uint32_t> seed, const KeyScript& keys,
              int per_topic = preguntas_por_tema) {
        device.type(keys);
        console::attach(device);
        EXPECT_NO_THROW(trivel1(bank, {seed, per_topic}));
    }
    // The options of every question screen shown, in the order shown, one list a frame that differs from
    // the one before.
    std::vector<std::vector<std::string>> options_shown() const {
        std::vector<std::vector<std::string>> shown;
        for (const CellScreen& frame : device.frames()) {
            if (text_at(frame, 20, 10, 3) != " 1.") continue;
            std::vector<std::string> options;
            for (int row = 10; row <= 18 && text_at(frame, 21, row, 2) != "  "; row += 2) {
                std::string option = text_at(frame, 24, row, 36);
                // For a blank text the search gives npos, and npos + 1 is 0, so the whole text is
                // erased.
                option.erase(option.find_last_not_of(' ') + 1);
                options.push_back(option);
            }
            // Only neighbours are compared, so two runs in a row with the same order count as one
            // list.
            if (shown.empty() || shown.back() != options) shown.push_back(options);
        }
        return shown;
    }
    // The spaces around the word matter: without them INCORRECTO would match as well.
    bool said_right() const {
        for (const CellScreen& frame : device.frames())
            for (int row = 1; row <= 25; ++row)
                if (text_at(frame, 1, row, 80).find(" CORRECTO ") != std::string::npos) return true;
        return false;
    }
    console::ScriptedDevice device;
};

const std::vector<std::string> planets = {"Mercurio", "Venus", "Tierra", "Marte", "Jupiter"};

TEST_F(OwnBank, TheWidestLabelsAllowedFillTheBarBetweenItsSides) {
    gift::Bank bank;
    std::string labels;
    for (int i = 0; i < gift::max_categories; ++i) {
        // Each category takes 13 columns: the first 2 + 11, the others a space and 2 + 10, with
        // numbers of one digit.
        const std::string name(i == 0 ? 11 : 10, static_cast<char>('A' + i));
        bank.categories.push_back({name, {{"T", {{"X", "", {"a", "b"}, 0, false}}}}});
        labels += (i == 0 ? "" : " ") + std::to_string(i + 1) + "." + name;
    }
    ASSERT_EQ(labels.size(), static_cast<std::size_t>(gift::bar_width));
    play(bank, std::nullopt, KeyScript().text("c").escape());
    const CellScreen& menu = device.frames().back();
    EXPECT_EQ(text_at(menu, 2, 3, gift::bar_width), labels);
    EXPECT_EQ(menu.at(1, 3).character, 179);
    EXPECT_EQ(menu.at(80, 3).character, 179);
}

TEST_F(OwnBank, OptionsAreShuffledEachTimeTheQuestionComesUpAndTheRightOneStaysRight) {
    // Five runs of the topic, each skipping its one question.
    KeyScript keys;
    keys.text("c");
    // In each run 11 opens the first category and picks its first topic, Esc skips the question
    // and c goes on to the menu.
    for (int run = 0; run < 5; ++run) keys.text("11").escape().text("c");
    keys.escape();
    play(one_question(planets, 3), 12, keys);
    const auto shown = options_shown();
    // Relies on seed 12 giving no two equal orders in a row, which `options_shown` would merge.
    ASSERT_EQ(shown.size(), 5u);
    std::set<std::vector<std::string>> orders(shown.begin(), shown.end());
    EXPECT_GT(orders.size(), 1u) << "shuffled";
    for (const auto& options : shown)
        EXPECT_EQ(std::set<std::string>(options.begin(), options.end()),
                  std::set<std::string>(planets.begin(), planets.end()));

    // With the same seed the first run is the same: a wrong answer, the same order again, then the right one.
    const std::vector<std::string>& first = shown.front();
    // The index is also how many times Down is pressed from the first option to reach the right
    // one.
    const int right = static_cast<int>(std::find(first.begin(), first.end(), "Marte") - first.begin());
    const int wrong = right == 0 ? 1 : 0;
    // A new device drops the old frames; `first` stays valid because it refers to the local
    // `shown`.
    device = console::ScriptedDevice();
    // After the wrong answer the second count of Downs starts from the first option again.
    play(one_question(planets, 3), 12,
         KeyScript().text("c11").down(wrong).enter().down(right).enter().text("cc").escape());
    EXPECT_EQ(options_shown(), std::vector<std::vector<std::string>>{first}) << "a retry keeps the order";
    EXPECT_TRUE(said_right());
}

TEST_F(OwnBank, TrueOrFalseAndABankPlayedAsWrittenKeepTheirOrder) {
    KeyScript keys;
    keys.text("c");
    for (int run = 0; run < 3; ++run) keys.text("11").escape().text("c");
    keys.escape();
    play(one_question({"Verdadero", "Falso"}, 0, true), 7, keys);
    // Three runs in the same order merge into one list.
    EXPECT_EQ(options_shown(), (std::vector<std::vector<std::string>>{{"Verdadero", "Falso"}}));
    device = console::ScriptedDevice();
    play(one_question(planets, 3), std::nullopt, keys);
    EXPECT_EQ(options_shown(), std::vector<std::vector<std::string>>{planets});
}

TEST_F(OwnBank, AQuestionDrawnOverOneWithMoreOptionsShowsOnlyItsOwn) {
    // Skipped in turn: four options, then two over them, then three over those.
    const gift::Bank bank{{{"Ciencias",
                            {{"Mezcla",
                              {{"Cuatro?", "", {"a", "b", "c", "d"}, 0, false},
                               {"Dos?", "", {"Verdadero", "Falso"}, 0, true},
                               {"Tres?", "", {"x", "y", "z"}, 0, false}}}}}}};
    play(bank, std::nullopt, KeyScript().text("c11").escape().escape().escape().text("c").escape());
    std::vector<int> counts;
    for (const CellScreen& frame : device.frames()) {
        if (text_at(frame, 20, 10, 3) != " 1.") continue;
        int shown = 0;
        while (shown < 5 && text_at(frame, 20, 10 + 2 * shown, 40) != std::string(40, ' ')) ++shown;
        // Rows below the last option must be blank, or options of the longer question before would
        // show through.
        for (int row = 10 + 2 * shown; row <= 18; row += 2)
            EXPECT_EQ(text_at(frame, 20, row, 40), std::string(40, ' ')) << "row " << row;
        if (counts.empty() || counts.back() != shown) counts.push_back(shown);
    }
    EXPECT_EQ(counts, (std::vector<int>{4, 2, 3}));
}

TEST_F(OwnBank, ATopicRunAsksAsManyQuestionsAsItIsToldAndCountsThemAll) {
    gift::Topic topic{"Siete", {}};
    // Seven questions, A to G, so that asking five leaves two out.
    for (char c = 'A'; c < 'H'; ++c) topic.questions.push_back({std::string(1, c) + "?", "", {"a", "b"}, 0});
    const gift::Bank bank{{{"Ciencias", {topic}}}};
    KeyScript keys;
    keys.text("c11");
    for (int i = 0; i < 5; ++i) keys.escape();
    play(bank, 3, keys.text("c").escape(), 5);
    std::vector<std::string> statements;
    for (const CellScreen& frame : device.frames()) {
        const std::string statement = text_at(frame, 19, 5, 3);
        if (text_at(frame, 20, 10, 3) == " 1." && (statements.empty() || statements.back() != statement))
            statements.push_back(statement);
    }
    EXPECT_EQ(statements.size(), 5u);
    EXPECT_EQ(std::set<std::string>(statements.begin(), statements.end()).size(), 5u) << "none twice";
    const auto result = std::find_if(device.frames().begin(), device.frames().end(), [](const CellScreen& f) {
        // Esc counts as a skip and not as an error.
        return text_at(f, 21, 22, 26) == "   0 errores  5 saltos de ";
    });
    EXPECT_NE(result, device.frames().end()) << "the result counts the five";
}

}  // namespace
