/*
 * Feeds hand-made sights of questions to first_sights, passes the result on to analyse and checks
 * the figures and warnings that come out. The big case reads the shared fixture class; the small
 * ones build their own sights, to reach figures that must stay empty and choices made under
 * different option orders. The last test skips both steps and hands by_concern a ready Analysis,
 * so it depends on the ordering alone.
 */
#include "analisis/analysis.h"

#include <gmock/gmock.h>

#include <cmath>

#include "analisis/fixture_class.h"
#include "analisis/fixture_figures.h"

namespace {

using namespace analisis;
using resultados::AnswerRecord;
using resultados::ShownQuestion;

TEST(QuestionAnalysis, GivesTheFixtureClassTheFiguresWorkedOutByHand) {
    const FirstSights sights = first_sights(analysis_fixture::shown());
    ASSERT_EQ(sights.questions.size(), 5u) << "the reversed options are the same questions";
    expect_fixture_figures(sights, analyse(sights));
}

// The sights built here share one time, 0, so their order in the vector is what says which of a
// pupil's sights came first. An answer's option is an index into the options as that pupil saw
// them.
ShownQuestion sight(std::string pupil, std::string text, std::vector<AnswerRecord> answers,
                    std::vector<std::string> options = {"A", "B", "C"}, int right = 0) {
    return {std::move(pupil),  "Cat", "Tema", std::move(text), std::move(options), right, 0, std::nullopt,
            std::move(answers)};
}

TEST(QuestionAnalysis, LeavesBlankWhatTooFewPupilsOrNoVarianceCannotSay) {
    // Ana saw one question only: she counts for its facility, not for its discrimination.
    const Analysis one = analyse(first_sights({sight("Ana", "¿Una?", {{0, true, 1, 1}})}));
    ASSERT_EQ(one.questions.size(), 1u);
    EXPECT_EQ(one.questions[0].facility, 100);
    EXPECT_FALSE(one.questions[0].deviation);
    EXPECT_FALSE(one.questions[0].discrimination);
    EXPECT_FALSE(one.questions[0].efficiency);
    EXPECT_EQ(one.questions[0].warning, Warning::none) << "fewer than five pupils";
    EXPECT_EQ(one.class_figures.mean, 100);
    EXPECT_FALSE(one.class_figures.deviation);

    // Everybody right elsewhere: the rest has no variance, so no correlation either.
    std::vector<ShownQuestion> flat;
    for (const char* name : {"Ana", "Luis", "Eva", "Leo", "Sara", "Tom"}) {
        flat.push_back(sight(name, "¿Otra?", {{0, true, 1, 1}}));
        // Luis and Leo, the names with an L, choose A, which is right; the other four choose B.
        // That gives 2 right of 6, and a wrong option with more first choices than the key.
        flat.push_back(sight(name, "¿Esta?", {{name[0] == 'L' ? 0 : 1, name[0] == 'L', 1, 1}}));
    }
    const Analysis a = analyse(first_sights(flat));
    const QuestionFigures& esta = a.questions[1];
    EXPECT_NEAR(esta.facility, 100.0 * 2 / 6, 1e-9);
    EXPECT_FALSE(esta.discrimination);
    EXPECT_FALSE(esta.efficiency);
    EXPECT_EQ(esta.warning, Warning::wrong_key) << "B, 4 times, against the right A's 2";
    EXPECT_EQ(a.questions[0].warning, Warning::very_easy)
        << "no discrimination to say it does not distinguish";
}

TEST(QuestionAnalysis, CountsAFirstSightByItsFirstAnswerAndItsOptionsByTheirTexts) {
    const Analysis a = analyse(first_sights({
        sight("Ana", "¿Una?", {{2, false, 1, 1}, {0, true, 2, 2}}),      // wrong first: C, then right
        sight("Luis", "¿Una?", {{0, false, 1, 1}}, {"C", "B", "A"}, 2),  // C again, in another order
        sight("Eva", "¿Una?", {}),                                       // shown, left unanswered
        sight("Ana", "¿Una?", {{0, true, 1, 1}}),                        // a second sight: not counted
    }));
    ASSERT_EQ(a.questions.size(), 1u);
    EXPECT_EQ(a.questions[0].pupils, 3);
    EXPECT_EQ(a.questions[0].facility, 0);
    // Luis's option 0 is C in his order, index 2 in the order Ana saw first, so both choices land
    // there. Eva raises the pupils to 3 but adds no choice.
    EXPECT_THAT(a.questions[0].first_choices, ::testing::ElementsAre(0, 0, 2));
    EXPECT_EQ(a.questions[0].most_chosen_wrong, 2);
}

TEST(QuestionAnalysis, PutsTheQuestionsOfConcernFirst) {
    Analysis a;
    const auto add = [&](Warning w, std::optional<double> d) {
        QuestionFigures q;
        q.question = a.questions.size();
        q.discrimination = d;
        q.warning = w;
        a.questions.push_back(q);
    };
    add(Warning::none, 40);
    add(Warning::very_easy, std::nullopt);
    add(Warning::none, std::nullopt);
    add(Warning::no_discrimination, 10);
    add(Warning::none, 20);
    add(Warning::wrong_key, -30);
    add(Warning::no_discrimination, -5);
    std::vector<std::size_t> order;
    for (const QuestionFigures* q : by_concern(a)) order.push_back(q->question);
    // The warning ranks first: wrong_key (5), no_discrimination (6, 3), very_easy (1), then none
    // (4, 0, 2). Within one warning the lower discrimination leads, -5 before 10 and 20 before 40,
    // and an empty one goes last.
    EXPECT_THAT(order, ::testing::ElementsAre(5, 6, 3, 1, 4, 0, 2));
}

}  // namespace
