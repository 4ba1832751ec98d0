#include <gmock/gmock.h>

#include "analisis/fixture_class.h"
#include "analisis/fixture_figures.h"
#include "resultados/question_summary.h"
#include "store_kinds.h"

// The fixture class written to each kind of store and read back gives the figures worked out by hand.
namespace store_test {
namespace {

class AnalysedStores : public ::testing::TestWithParam<StoreKind> {};

TEST_P(AnalysedStores, GiveBackTheSightsThatMakeTheFixtureClassFigures) {
    const std::unique_ptr<StorePlace> place = GetParam().make();
    if (place == nullptr) GTEST_SKIP() << GetParam().why;
    auto store = open_store(place->location(), Opening::create);
    store->write(analysis_fixture::events("2.º B"));
    const std::optional<ClassSummary> found = store->class_by_name("2.º B");
    ASSERT_TRUE(found);
    const analisis::FirstSights sights = analisis::first_sights(store->questions(found->id));
    expect_fixture_figures(sights, analisis::analyse(sights));
}

// The analysis and the question summaries tell questions apart alike: by their texts and their options' set.
TEST(QuestionAnalysis, CountsTheQuestionsTheSummariesCount) {
    const std::vector<ShownQuestion> shown = analysis_fixture::shown();
    const analisis::FirstSights sights = analisis::first_sights(shown);
    const std::vector<QuestionSummary> summaries = summarize(shown);
    ASSERT_EQ(sights.questions.size(), summaries.size());
    for (std::size_t q = 0; q < summaries.size(); ++q)
        EXPECT_EQ(identity_of(sights.questions[q]), identity_of(summaries[q]));
}

INSTANTIATE_TEST_SUITE_P(, AnalysedStores, ::testing::Values(sqlite_kind, postgresql_kind),
                         [](const auto& kind) { return std::string(kind.param.name); });

}  // namespace
}  // namespace store_test
