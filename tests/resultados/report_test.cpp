/*
 * Checks the two things made from stored results: the CSV that a teacher opens in a spreadsheet,
 * and the summary of how a class did on a question. The rows and shown questions are built by
 * hand, so no store is opened.
 */
#include "resultados/report.h"

#include <gmock/gmock.h>

#include "store_fixture.h"

namespace store_test {
namespace {

std::vector<std::string> lines_of(const std::string& csv) {
    std::vector<std::string> lines;
    // Only text that ends in CRLF counts as a line, so an unfinished last line would be left out
    // and the count of lines would show it.
    for (std::size_t from = 0, end; (end = csv.find("\r\n", from)) != std::string::npos; from = end + 2)
        lines.push_back(csv.substr(from, end - from));
    return lines;
}

// Two errors, one skip, one right at the first try, three questions; the run starts at 1000 ms and
// ends millis later.
TopicRow run_of(std::string pupil, std::int64_t millis) {
    return {std::move(pupil), "Historia", "Edad Media", 1'000, 1'000 + millis, 2, 1, 1, 3};
}

TEST(CsvReport, IsWhatASpanishSpreadsheetReadsAndNeverAFormula) {
    Report report;
    for (const char* pupil :
         {"Ana", "=HYPERLINK(\"http://x\")", "+34 600", "-Luis", "@Eva", "\tTab", "Uno;Dos"})
        report.topics.push_back(run_of(pupil, 12'345));
    const std::string csv = csv_report(report);
    ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF"));
    EXPECT_TRUE(csv.ends_with("\r\n"));
    // Skips the three bytes of the UTF-8 byte order mark, which would otherwise stick to the first
    // heading.
    const std::vector<std::string> lines = lines_of(csv.substr(3));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0],
              "Alumno;Fecha;Categoría;Tema;Preguntas;Aciertos a la primera;Errores;Saltos;Segundos");
    EXPECT_THAT(lines[1], ::testing::MatchesRegex("Ana;../../.... ..:..;Historia;Edad Media;3;1;2;1;12,3"));
    // An apostrophe keeps a formula a text; a quote or a semicolon puts the cell in quotes.
    const char* const first_cells[] = {
        "\"'=HYPERLINK(\"\"http://x\"\")\";", "'+34 600;", "'-Luis;", "'@Eva;", "'\tTab;", "\"Uno;Dos\";"};
    for (std::size_t k = 0; k < std::size(first_cells); ++k)
        EXPECT_TRUE(lines[k + 2].starts_with(first_cells[k])) << lines[k + 2];
}

TEST(CsvReport, SecondsHaveADecimalComma) {
    // Tenths are rounded, not cut: 1049 ms gives 1,0 but 1050 gives 1,1, and 125960 carries over
    // into 126,0.
    EXPECT_EQ(decimal_seconds(0), "0,0");
    EXPECT_EQ(decimal_seconds(1'049), "1,0");
    EXPECT_EQ(decimal_seconds(1'050), "1,1");
    EXPECT_EQ(decimal_seconds(125'960), "126,0");
}

TEST(QuestionSummary, CountsWhoSawEachQuestionGotItAtOnceAndChoseEachOption) {
    const auto shown = [](std::string pupil, std::vector<AnswerRecord> answers,
                          std::optional<std::int64_t> skip) {
        return ShownQuestion{
            std::move(pupil),  "Historia", "Prehistoria", "¿Una?", {"A", "B", "C"}, 1, 0, skip,
            std::move(answers)};
    };
    const std::vector<QuestionSummary> s = summarize({
        shown("Ana", {{1, true, 1, 900}}, std::nullopt),
        shown("Luis", {{0, false, 1, 900}, {1, true, 2, 1800}}, std::nullopt),
        shown("Eva", {{2, false, 1, 900}}, 2'000),
    });
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].seen, 3);
    EXPECT_EQ(s[0].first_try, 1);
    EXPECT_EQ(s[0].skipped, 1);
    // Each try counts, not just the first: option 0 has Luis's first try, option 1 has Ana's
    // answer and Luis's second try, and option 2 has Eva's answer before she skipped.
    EXPECT_THAT(s[0].chosen, ::testing::ElementsAre(1, 2, 1));
}

}  // namespace
}  // namespace store_test
