/*
 * Tests the reader on whole files and, together with gift::write_gift, on a round trip. A
 * realistic export must come through without a single finding; generated and degenerate inputs
 * check the limits on diagnostics and file size. The last test writes a bank full of syntax
 * characters and expects the reader to return an equal one, so reader and writer have to change
 * together.
 */
#include <gtest/gtest.h>

#include "gift/writer.h"
#include "gift_fixture.h"

namespace {

// What Moodle writes when a course's question bank is exported as GIFT (here with CRLF line ends).
const std::string moodle_export =
    "\xEF\xBB\xBF// question: 0  name: Switch category to $course$/top/Por defecto en 1º "
    "ESO/Historia/Prehistoria\r\n"
    "$CATEGORY: $course$/top/Por defecto en 1º ESO/Historia/Prehistoria\r\n"
    "\r\n"
    "\r\n"
    "// question: 101  name: Agricultura\r\n"
    "::Agricultura::[html]<p dir\\=\"ltr\" style\\=\"text-align\\: left;\">¿En qu&eacute; per&iacute;odo de "
    "la "
    "Prehistoria apareci&oacute; la <strong>agricultura</strong>?<br></p>{\r\n"
    "\t=<p>En el Neol&iacute;tico</p>#<p>¡Bien\\!</p>\r\n"
    "\t~<p>En el Paleol&iacute;tico</p>#<p>No: antes.</p>\r\n"
    "\t~En el Mesolítico\r\n"
    "\t####<p>La agricultura llegó con el Neolítico.</p>\r\n"
    "}\r\n"
    "\r\n"
    "\r\n"
    "// question: 0  name: Switch category to $course$/top/Por defecto en 1º ESO/Geografía/Ríos\r\n"
    "$CATEGORY: $course$/top/Por defecto en 1º ESO/Geografía/Ríos\r\n"
    "\r\n"
    "\r\n"
    "// question: 102  name: Tajo\r\n"
    "::Tajo::[moodle]¿Cuál es el río más largo de la Península\\: el Tajo, el Ebro...? {\r\n"
    "\t~El Ebro\r\n"
    "\t=El Tajo\r\n"
    "}\r\n";

// The byte order mark, the CRLF line ends, the comments and the feedbacks must all pass unnoticed.
// The course's default category, which both paths share, does not appear as a category.
TEST(GiftReader, ReadsAMoodleExport) {
    const gift::Reading reading = gift::read_bank(moodle_export);
    ASSERT_TRUE(reading.ok()) << ::testing::PrintToString(findings(reading));
    EXPECT_TRUE(reading.diagnostics.empty());
    const auto& c = reading.bank.categories;
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].name, "Historia");
    EXPECT_EQ(c[0].topics[0].name, "Prehistoria");
    const gift::Question& q1 = c[0].topics[0].questions[0];
    // Rows break between words at 42 characters at most. This one is exactly 42 long, and "la"
    // would make it 45, so it opens the second row.
    EXPECT_EQ(q1.line1, cp("¿En qué período de la Prehistoria apareció"));
    EXPECT_EQ(q1.line2, cp("la agricultura?"));
    EXPECT_EQ(q1.options, (std::vector<std::string>{cp("En el Neolítico"), cp("En el Paleolítico"),
                                                    cp("En el Mesolítico")}));
    EXPECT_EQ(q1.right, 0);
    EXPECT_EQ(c[1].name, cp("Geografía"));
    EXPECT_EQ(c[1].topics[0].name, cp("Ríos"));
    const gift::Question& q2 = c[1].topics[0].questions[0];
    // Exactly 42 characters again, counting the colon, which the file writes as an escaped one.
    EXPECT_EQ(q2.line1, cp("¿Cuál es el río más largo de la Península:"));
    EXPECT_EQ(q2.line2, cp("el Tajo, el Ebro...?"));
    EXPECT_EQ(q2.right, 1);
}

// Each round of the loop adds four lines: a question that plays with a warning for its "Á", and
// two lines further down one without a right answer, which is an error. The 25 rounds make 50
// findings, and the limit of 20 of each kind keeps those of the first 20 rounds.
TEST(GiftReader, ReportsTwentyErrorsAndTwentyWarningsInFileOrderThenSaysMoreWereLeftOut) {
    std::string file = "$CATEGORY: A/B\n\n";
    for (int i = 0; i < 25; ++i) file += "Ángel {=a ~b}\n\nSin respuesta {~a ~b}\n\n";
    const gift::Reading reading = gift::read_bank(file);
    EXPECT_FALSE(reading.ok());
    EXPECT_TRUE(reading.errors_left_out);
    EXPECT_TRUE(reading.warnings_left_out);
    // Checked with ASSERT because the loop below indexes 40 entries.
    ASSERT_EQ(reading.diagnostics.size(), 40u);
    for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(reading.diagnostics[i].line, static_cast<int>(3 + 2 * i));
        EXPECT_EQ(reading.diagnostics[i].warning, i % 2 == 0);
    }
}

// An empty text and one with only a comment and a category give the same error, placed at 1:1 as
// there is no better place for it.
TEST(GiftReader, RefusesWhatHoldsNoBank) {
    const std::string no_question =
        "1:1: el fichero no tiene ninguna pregunta: cada pregunta lleva su enunciado y sus respuestas entre "
        "«{» y "
        "«}»";
    EXPECT_EQ(findings(""), Findings{no_question});
    EXPECT_EQ(findings("\xEF\xBB\xBF// solo un comentario\r\n\r\n$CATEGORY: A/B\r\n"), Findings{no_question});
    // One byte over the limit. Only the size is reported, not that the text holds no question. The
    // expected message names 4 MiB, so it is tied to the value of gift::max_file_bytes.
    const gift::Reading big = gift::read_bank(std::string(gift::max_file_bytes + 1, 'a'));
    EXPECT_EQ(
        findings(big),
        Findings{"1:1: el fichero ocupa más de 4 MiB, el máximo que se lee: repártalo en varios ficheros"});
    EXPECT_FALSE(big.ok());
}

// The texts are chosen to look like syntax when written unescaped: a leading "[html]", a weight,
// "->", "T", braces, and slashes inside names. One question has only a second row, which must not
// move up to the first.
TEST(GiftWriter, WritesWhatReadsBackToTheSameBank) {
    const gift::Bank bank{{
        {cp("Lengua/Literatura"),
         {{cp("Tema: 1"),
           {{cp("[html] no es un formato aquí"),
             "x{y}=~#\\ :: //",
             {cp("%50% de nada"), "=a", "a->b", "T"},
             2},
            {"", cp("solo la segunda línea"), {"#", "~"}, 0}}}}},
        {"Otra", {{"a/b", {{"::", "", {"{}", "}"}, 1}}}}},
    }};
    const gift::Reading reading = gift::read_bank(gift::write_gift(bank));
    // Even a warning would be a failure here, since it would mean that the written text was not
    // taken as it stood.
    EXPECT_TRUE(reading.diagnostics.empty()) << ::testing::PrintToString(findings(reading));
    EXPECT_EQ(reading.bank, bank);
}

}  // namespace
