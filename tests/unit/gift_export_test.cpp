/*
 * Checks the bank built into the program as the export gives it. The first test writes it as GIFT,
 * reads that back and wants the same bank without a single warning. The second looks at the
 * exported bank itself, its sizes, names and texts, and compares its right answers with the source
 * tables.
 */
#include <gtest/gtest.h>

#include "cli/exporta.h"
#include "gift/writer.h"
#include "gift_fixture.h"
#include "src/banco.h"

namespace {

TEST(BuiltInBankExport, ReadsBackToTheSameTexts) {
    const gift::Bank built_in = cli::banco_incorporado();
    const gift::Reading reading = gift::read_bank(gift::write_gift(built_in));
    EXPECT_TRUE(reading.diagnostics.empty()) << ::testing::PrintToString(findings(reading));
    EXPECT_EQ(reading.bank, built_in);
    // The same comparison as text, so that a difference shows where it is.
    EXPECT_EQ(gift::write_gift(reading.bank), gift::write_gift(built_in));
}

TEST(BuiltInBankExport, TakesTheMenusNamesAndTheQuestionsWithoutPadding) {
    const gift::Bank bank = cli::banco_incorporado();
    // The sizes are asserted, not just expected, because the fixed indexes below, up to [5][4][2],
    // would run past the end of a smaller bank.
    ASSERT_EQ(bank.categories.size(), 6u);
    std::vector<std::string> names;
    for (const gift::Category& category : bank.categories) {
        names.push_back(category.name);
        ASSERT_EQ(category.topics.size(), 5u);
        for (const gift::Topic& topic : category.topics) ASSERT_EQ(topic.questions.size(), 3u);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"HISTORIA", "GEOGRAFIA", "CIENCIAS", "HUMANIDADES", "LENGUAJE",
                                               "LAS ARTES"}));
    EXPECT_EQ(bank.categories[0].topics[0].name, "Prehistoria");
    EXPECT_EQ(bank.categories[1].topics[4].name, "Resto del mundo");
    EXPECT_EQ(bank.categories[5].topics[3].name, cp("Música clásica"));
    const gift::Question& first = bank.categories[0].topics[0].questions[0];
    EXPECT_EQ(first.line1, cp("¿En qué período de la Prehistoria"));
    EXPECT_EQ(first.line2, cp("apareció la agricultura?"));
    EXPECT_EQ(first.options[0], cp("En el Neolítico"));
    EXPECT_EQ(first.options[4], cp("En la Edad del Hierro"));
    // The right answer of every question is the table's.
    const tema* const tables[6] = {temas_historia, temas_geografi, temas_ciencias,
                                   temas_humanida, temas_lenguaje, temas_artes};
    // One index serves both sides, so the tables must stand in the order of the category names
    // checked above. 6 categories of 5 topics of 3 questions make 90 answers compared.
    for (int c = 0; c < 6; ++c)
        for (int t = 0; t < 5; ++t)
            for (int q = 0; q < 3; ++q)
                EXPECT_EQ(bank.categories[c].topics[t].questions[q].right, tables[c][t].correcta[q].exacto);
}

}  // namespace
