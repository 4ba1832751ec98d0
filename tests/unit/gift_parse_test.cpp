/*
 * Feeds small GIFT texts to gift::read_bank and checks both what it builds and what it complains
 * about. Each faulty text is compared with its exact list of findings, written as line, column and
 * message, and must leave the bank empty. The remaining tests go the other way: they read
 * well-formed text and look at the statement rows, the options, the index of the right one, and
 * the categories and topics that hold them. A warning differs from a fault: it leaves one question
 * out and the reading goes on.
 */
#include <gtest/gtest.h>

#include "gift_fixture.h"

namespace {

class GiftSyntaxFault : public ::testing::TestWithParam<Fault> {};

// Findings are compared whole and in order, so an extra message fails a case as surely as a
// missing one. Columns count characters, not bytes: in "¿Qué? {=a" the brace is at 7, though ¿ and
// é take two bytes each in UTF-8.
TEST_P(GiftSyntaxFault, IsReportedWhereItIsWithWhatToChange) {
    const Fault& fault = GetParam();
    const gift::Reading reading = gift::read_bank(fault.file);
    EXPECT_EQ(findings(reading), fault.expected) << fault.what;
    EXPECT_FALSE(reading.ok());
    // A fault leaves no half-read bank behind, so a caller cannot pick up the questions that came
    // before it.
    EXPECT_TRUE(reading.bank.categories.empty());
}

const std::string cat = "$CATEGORY: Historia/Prehistoria\n";

// A doubled slash stands for a slash within a name and a single one separates names, so
// "Historia///Tema" splits into "Historia/" and "Tema", and the first is refused at column 12,
// where it starts. The last case mixes a warning with two faults to show that reading carries on
// after each and reports them in file order.
INSTANTIATE_TEST_SUITE_P(
    Rules, GiftSyntaxFault,
    ::testing::Values(
        Fault{"an empty part",
              "$CATEGORY: Historia/ \n\n¿Qué? {=a ~b}\n",
              {"1:1: falta el nombre de la categoría o del tema en «Historia/»"}},
        Fault{"a name ending in a slash",
              "$CATEGORY: Historia///Tema\n\n¿Qué? {=a ~b}\n",
              {"1:12: el nombre «Historia/» no puede empezar ni acabar en «/»"}},
        Fault{"a title left open",
              cat + "::Uno ¿Qué? {=a ~b}\n",
              {"2:1: el título que empieza aquí no se cierra con «::»: ciérrelo o quítelo"}},
        Fault{"no closing brace", cat + "¿Qué? {=a\n~b\n", {"2:7: falta la «}» que cierra estas respuestas"}},
        Fault{"two questions without a blank line",
              cat + "¿Qué? {=a ~b}\n¿Y? {=a ~b}\n",
              {"3:1: hay otra pregunta después de la «}» que cierra estas respuestas: sepárela con una línea "
               "en blanco"}},
        Fault{"no statement",
              cat + "::Título:: {=a ~b}\n",
              {"2:12: la pregunta no tiene enunciado: escríbalo antes de la «{»"}},
        Fault{"no statement but the tags of one",
              cat + "[html]<p><br></p> {=a ~b}\n",
              {"2:19: la pregunta no tiene enunciado: escríbalo antes de la «{»"}},
        Fault{"no right answer",
              cat + "¿Cuál? {~a ~b}\n",
              {"2:9: ninguna respuesta es la correcta: marque la correcta con «=» en lugar de «~»"}},
        Fault{"an empty answer",
              cat + "¿Cuál? {=a\n~ #nada\n~c}\n",
              {"3:1: respuesta vacía: escriba su texto después de «~»"}},
        Fault{"an answer without its mark",
              cat + "¿Cuál? { a =b ~c}\n",
              {"2:10: cada respuesta empieza por «=» (la correcta) o por «~» (una incorrecta)"}},
        Fault{"an unknown entity",
              cat + "[html]caf&eacutte; {=a ~b}\n",
              {"2:10: la entidad HTML «&eacutte;» no se conoce: escriba el carácter mismo"}},
        Fault{"a tag left open",
              cat + "[html]a <b {=a ~b}\n",
              {"2:9: la etiqueta HTML que empieza aquí no se cierra con «>»"}},
        Fault{"an HTML comment left open",
              cat + "[html]a <!-- b {=a ~b}\n",
              {"2:9: el comentario HTML que empieza aquí no se cierra con «-->»"}},
        Fault{"several faults, each reported, and what is left out besides",
              cat + "¿Uno? {=a}\n\n¿Dos? {~a ~b}\n\n::Tres ¿Tres? {=a ~b}\n",
              {"2:8: aviso: se deja fuera «¿Uno?»: una pregunta de respuesta corta (solo respuestas «=»)",
               "4:8: ninguna respuesta es la correcta: marque la correcta con «=» en lugar de «~»",
               "6:1: el título que empieza aquí no se cierra con «::»: ciérrelo o quítelo"}}),
    fault_number);

TEST(GiftSyntax, ReadsTheMultipleChoiceQuestionInItsParts) {
    // The statement runs over a line break and three spaces, which collapse into one space. The
    // title, the format mark, the text after "#" and the comment line between the braces must
    // leave no trace in the rows or options.
    const gift::Question question = first_question(
        "// a comment\n"
        "$CATEGORY: Historia/Prehistoria\n"
        "\n"
        "::Uno:: [markdown] ¿En qué\n"
        "   período? {\n"
        "  ~Paleolítico#No: antes\n"
        "// a comment inside\n"
        "  =Neolítico #Sí\n"
        "  ~Mesolítico}\n");
    EXPECT_EQ(question.line1, cp("¿En qué período?"));
    EXPECT_EQ(question.line2, "");
    EXPECT_EQ(question.options,
              (std::vector<std::string>{cp("Paleolítico"), cp("Neolítico"), cp("Mesolítico")}));
    // The index counts from 0 in the order written: Neolítico, marked with "=", is the second of
    // three.
    EXPECT_EQ(question.right, 1);
}

TEST(GiftSyntax, HonoursEscapesAndTheLineBreak) {
    // A backslash before one of GIFT's special characters yields that character, while "\d" is no
    // escape and keeps its backslash. An "\n" written as two characters starts the second row. The
    // options T and x->y look like other GIFT question types but are plain text here, after "~".
    const gift::Question question = first_question(
        "$CATEGORY: A/B\n\n"
        "Dos \\~ tres \\= \\#1 \\{x\\} a\\:b \\\\ c\\d\\nsegunda   línea {=\\=a ~b\\#c ~T ~x->y}\n");
    EXPECT_EQ(question.line1, "Dos ~ tres = #1 {x} a:b \\ c\\d");
    EXPECT_EQ(question.line2, cp("segunda línea"));
    EXPECT_EQ(question.options, (std::vector<std::string>{"=a", "b#c", "T", "x->y"}));
    // The same "\n" turns into a space inside an answer.
    EXPECT_EQ(first_question(cat + "¿Cuál? {=a\\nb ~c}\n").options, (std::vector<std::string>{"a b", "c"}))
        << "an answer is one row";
}

TEST(GiftSyntax, ReadsPlainTextOutOfHtml) {
    // GIFT escapes still apply inside HTML, hence the backslashes before "=" and ":" in the
    // attributes. Inline tags vanish without leaving a space, so H<span>2</span>O gives H2O,
    // whereas a new paragraph starts a new row. The "&fin" has no semicolon and stays as typed,
    // unlike the unknown but complete "&eacutte;" above.
    const gift::Question question = first_question(
        "$CATEGORY: A/B\n\n"
        "[html]<p dir\\=\"ltr\" style\\=\"text-align\\: left;\"><strong>¿Qu&eacute;</strong> es "
        "<em>H<span>2</span>O</em>?&nbsp;</p><p>&#191;Y &#xe9;l&hellip;?</p> "
        "{=<p>el &aacute;gua</p> ~Fin &amp; &lt;ya&gt; &fin}\n");
    EXPECT_EQ(question.line1, cp("¿Qué es H2O?"));
    EXPECT_EQ(question.line2, cp("¿Y él...?"));
    EXPECT_EQ(question.options, (std::vector<std::string>{cp("el água"), "Fin & <ya> &fin"}));
    // Only two rows fit: a third, after the <br>, leaves the question out.
    const auto reading =
        gift::read_bank("$CATEGORY: A/B\n\n[html]<p>Uno</p><p>Dos<br>Tres</p> {=a ~b}\n\nOtra {=a ~b}\n");
    // Column 27 is the T of "Tres", the first character that no longer fits. The question after
    // it, "Otra", draws no finding.
    EXPECT_EQ(findings(reading),
              (Findings{"3:27: aviso: se deja fuera «Uno Dos Tres»: un enunciado de 3 líneas, caben 2 de 42 "
                        "caracteres"}));
}

TEST(GiftSyntax, CategoriesAndTopicsComeInTheOrderOfFirstUse) {
    // The "$course$/top/" prefix is dropped, so names with and without it can meet in one
    // category. Prehistoria comes back near the end, and D must join A there instead of opening a
    // second topic.
    const gift::Reading reading = gift::read_bank(
        "$CATEGORY: $course$/top/Historia/Prehistoria\n\nA {=a ~b}\n\n"
        "$CATEGORY: $course$/top/Ciencias/Física\n\nB {=a ~b}\n\n"
        "$CATEGORY: $course$/top/Historia/Edad  Media\n\nC {=a ~b}\n\n"
        "$CATEGORY: Ciencias/Química\n\n"
        "$CATEGORY: Historia/Prehistoria\n\nD {=a ~b}\n\n"
        "$CATEGORY: Lengua//Literatura/Poesía\n\nE {=a ~b}\n");
    // Stops here on a fault, since the bank would be empty and the indexing below out of range.
    ASSERT_TRUE(reading.ok()) << ::testing::PrintToString(findings(reading));
    const auto& c = reading.bank.categories;
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].name, "Historia");
    ASSERT_EQ(c[0].topics.size(), 2u);
    EXPECT_EQ(c[0].topics[0].name, "Prehistoria");
    ASSERT_EQ(c[0].topics[0].questions.size(), 2u);
    EXPECT_EQ(c[0].topics[0].questions[1].line1, "D");
    EXPECT_EQ(c[0].topics[1].name, "Edad Media");
    EXPECT_EQ(c[1].name, cp("Ciencias"));
    ASSERT_EQ(c[1].topics.size(), 1u) << "a category line without questions adds no topic";
    EXPECT_EQ(c[1].topics[0].name, cp("Física"));
    // The last single slash separates the topic, Poesía; the doubled one becomes part of the
    // category's name.
    EXPECT_EQ(c[2].name, "Lengua/Literatura");
}

}  // namespace
