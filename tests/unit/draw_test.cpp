/*
 * Draws many runs from one topic and checks the sequence of questions that results. The helper
 * keeps a single sorteo through all its runs and joins what they show into one list, which can
 * then be cut into runs or into full rounds of the topic. Seeds are fixed numbers, so a failing
 * one can be replayed.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "src/sorteo.h"

// How a teacher's topic hands out its questions run after run, over many pupils (seeds).
namespace {

std::vector<std::size_t> runs(std::size_t questions, std::size_t per_run, std::size_t count,
                              std::mt19937* random) {
    // Made once, outside the loop, because it carries from one run to the next what has been asked
    // already.
    sorteo draw = sorteo_de(questions);
    std::vector<std::size_t> shown;
    for (std::size_t run = 0; run < count; ++run)
        for (std::size_t q : sortea(draw, per_run, random)) shown.push_back(q);
    return shown;
}

TEST(QuestionDraw, EveryQuestionComesOnceBeforeAnyComesAgainAndAllComeWithinTheFewestRuns) {
    for (std::size_t questions : {1u, 2u, 3u, 4u, 7u, 10u, 12u}) {
        for (std::size_t per_run : {1u, 3u, 5u, 10u}) {
            const std::size_t asked = std::min(per_run, questions);
            // Rounds up: 7 questions at 3 a run need (7 + 3 - 1) / 3 = 3 runs.
            const std::size_t fewest = (questions + asked - 1) / asked;
            for (std::uint32_t seed = 0; seed < 200; ++seed) {
                std::mt19937 random(seed);
                // Goes on past the first round, since a run may straddle two: with 7 questions, 9
                // runs of 3 show 27, three full rounds and part of a fourth.
                const std::vector<std::size_t> shown = runs(questions, per_run, 3 * fewest, &random);
                ASSERT_EQ(shown.size(), 3 * fewest * asked);
                // Each stretch of as many questions as the topic has is all of them: none twice before all.
                for (std::size_t from = 0; from + questions <= shown.size(); from += questions)
                    ASSERT_EQ(std::set(shown.begin() + from, shown.begin() + from + questions).size(),
                              questions)
                        << questions << " questions, " << per_run << " a run, seed " << seed;
                const std::set<std::size_t> first_runs(shown.begin(), shown.begin() + fewest * asked);
                ASSERT_EQ(first_runs.size(), questions) << "all within " << fewest << " runs";
                // No run asks a question twice.
                for (std::size_t from = 0; from < shown.size(); from += asked)
                    ASSERT_EQ(std::set(shown.begin() + from, shown.begin() + from + asked).size(), asked);
            }
        }
    }
}

TEST(QuestionDraw, PupilsStartOnDifferentQuestions) {
    std::vector<int> first(7, 0);
    for (std::uint32_t seed = 0; seed < 700; ++seed) {
        std::mt19937 random(seed);
        sorteo draw = sorteo_de(7);
        ++first[sortea(draw, 3, &random).front()];
    }
    // An even draw gives about 100 of the 700 pupils to each question, so 50 leaves room for
    // chance.
    for (int times : first) EXPECT_GT(times, 50) << "each question starts some pupils' run";
}

TEST(QuestionDraw, WithoutARandomSourceEachRunGoesOnInTheFilesOrder) {
    // The third run takes the last question, 6, and starts over with 0 and 1.
    EXPECT_EQ(runs(7, 3, 3, nullptr), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 0, 1}));
    EXPECT_EQ(runs(2, 3, 2, nullptr), (std::vector<std::size_t>{0, 1, 0, 1}));
}

}  // namespace
