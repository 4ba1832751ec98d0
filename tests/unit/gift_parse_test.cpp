#include <gtest/gtest.h>

#include "gift_fixture.h"

namespace {

const std::string only_multiple_choice =
    ": solo se admiten preguntas de opción múltiple: una respuesta correcta «=» y de una a cuatro "
    "incorrectas "
    "«~»";

class GiftSyntaxFault : public ::testing::TestWithParam<Fault> {};

TEST_P(GiftSyntaxFault, IsReportedWhereItIsWithWhatToChange) {
    const Fault& fault = GetParam();
    const gift::Reading reading = gift::read_bank(fault.file);
    EXPECT_EQ(findings(reading), fault.expected) << fault.what;
    EXPECT_FALSE(reading.ok());
    EXPECT_TRUE(reading.bank.categories.empty());
}

const std::string cat = "$CATEGORY: Historia/Prehistoria\n";

INSTANTIATE_TEST_SUITE_P(
    Rules, GiftSyntaxFault,
    ::testing::Values(
        Fault{"a question before any category",
              "¿Qué? {=a ~b}\n\n¿Y? {=a ~b}\n",
              {"1:1: esta pregunta no tiene categoría ni tema: ponga antes una línea «$CATEGORY: "
               "Categoría/Tema»"}},
        Fault{"a path of one part",
              "  $CATEGORY: Historia\n\n¿Qué? {=a ~b}\n",
              {"1:3: la categoría «Historia» no dice el tema: escriba «$CATEGORY: Categoría/Tema» (Moodle "
               "escribe «$course$/top/Categoría/Tema»)"}},
        Fault{
            "a Moodle path to a category of the first level",
            "$CATEGORY: $course$/top/Historia\n\n¿Qué? {=a ~b}\n",
            {"1:1: la categoría «$course$/top/Historia» no dice el tema: escriba «$CATEGORY: Categoría/Tema» "
             "(Moodle escribe «$course$/top/Categoría/Tema»)"}},
        Fault{"an empty part",
              "$CATEGORY: Historia/ \n\n¿Qué? {=a ~b}\n",
              {"1:1: falta el nombre de la categoría o del tema en «Historia/»"}},
        Fault{"a name ending in a slash",
              "$CATEGORY: Historia///Tema\n\n¿Qué? {=a ~b}\n",
              {"1:12: el nombre «Historia/» no puede empezar ni acabar en «/»"}},
        Fault{"a title left open",
              cat + "::Uno ¿Qué? {=a ~b}\n",
              {"2:1: el título que empieza aquí no se cierra con «::»: ciérrelo o quítelo"}},
        Fault{"no opening brace",
              cat + "¿Qué?\n=a ~b\n",
              {"2:1: falta la «{» que abre las respuestas de esta pregunta"}},
        Fault{"no closing brace", cat + "¿Qué? {=a\n~b\n", {"2:7: falta la «}» que cierra estas respuestas"}},
        Fault{"text after the answers",
              cat + "¿Qué? {=a ~b} y más\n",
              {"2:15: hay texto después de la «}» que cierra las respuestas: si es otra pregunta, sepárela "
               "con una "
               "línea en blanco; las preguntas con el hueco en medio del enunciado no se admiten"}},
        Fault{"two questions without a blank line",
              cat + "¿Qué? {=a ~b}\n¿Y? {=a ~b}\n",
              {"3:1: hay texto después de la «}» que cierra las respuestas: si es otra pregunta, sepárela "
               "con una "
               "línea en blanco; las preguntas con el hueco en medio del enunciado no se admiten"}},
        Fault{"no statement",
              cat + "::Título:: {=a ~b}\n",
              {"2:12: la pregunta no tiene enunciado: escríbalo antes de la «{»"}},
        Fault{
            "an essay", cat + "¿Qué? { }\n", {"2:7: pregunta de tipo ensayo («{}»)" + only_multiple_choice}},
        Fault{"true or false",
              cat + "¿Sí? {T}\n",
              {"2:6: pregunta de verdadero o falso («{T}» o «{F}»)" + only_multiple_choice}},
        Fault{"false with feedback",
              cat + "¿Sí? {FALSE#No}\n",
              {"2:6: pregunta de verdadero o falso («{T}» o «{F}»)" + only_multiple_choice}},
        Fault{
            "numeric", cat + "¿Cuánto? {#3:1}\n", {"2:10: pregunta numérica («{#»)" + only_multiple_choice}},
        Fault{"short answer",
              cat + "¿Cómo? {=uno =one}\n",
              {"2:8: pregunta de respuesta corta (sin respuestas incorrectas «~»)" + only_multiple_choice}},
        Fault{"matching",
              cat + "¿Cuál? {=a -> 1 =b -> 2}\n",
              {"2:8: pregunta de emparejar («->»)" + only_multiple_choice}},
        Fault{"weights",
              cat + "¿Cuál? {~%50%a ~%50%b ~c}\n",
              {"2:8: respuestas con peso («~%50%»)" + only_multiple_choice + ", sin porcentajes"}},
        Fault{"no right answer",
              cat + "¿Cuál? {~a ~b}\n",
              {"2:8: ninguna respuesta es la correcta: marque la correcta con «=» en lugar de «~»"}},
        Fault{"two right answers",
              cat + "¿Cuál? {=a ~b =c}\n",
              {"2:15: hay 2 respuestas correctas «=» y solo puede haber una: marque las demás con «~»"}},
        Fault{"six options",
              cat + "¿Cuál?\n{=a ~b ~c ~d ~e ~f ~g}\n",
              {"3:17: hay 7 respuestas y caben 5: sobran 2; quite alguna incorrecta"}},
        Fault{"an empty answer",
              cat + "¿Cuál? {=a\n~ #nada\n~c}\n",
              {"3:1: respuesta vacía: escriba su texto después de «~»"}},
        Fault{"an answer without its mark",
              cat + "¿Cuál? { a =b ~c}\n",
              {"2:10: cada respuesta empieza por «=» (la correcta) o por «~» (una incorrecta)"}},
        Fault{"a line break in an answer",
              cat + "¿Cuál? {=a\\nb ~c}\n",
              {"2:11: un salto de línea solo vale en el enunciado: quítelo de esta respuesta"}},
        Fault{"an image in html",
              cat + "[html]<p>Mire <img src\\=\"a.png\"></p> {=a ~b}\n",
              {"2:15: el elemento HTML «<img>» no se puede mostrar en un terminal de texto: quítelo y deje "
               "solo "
               "texto"}},
        Fault{"a table in an html answer",
              cat + "[html]¿Cuál? {=<table><tr><td>a</td></tr></table> ~b}\n",
              {"2:16: el elemento HTML «<table>» no se puede mostrar en un terminal de texto: quítelo y deje "
               "solo texto"}},
        Fault{"an unknown entity",
              cat + "[html]caf&eacutte; {=a ~b}\n",
              {"2:10: la entidad HTML «&eacutte;» no se conoce: escriba el carácter mismo"}},
        Fault{"a tag left open",
              cat + "[html]a <b {=a ~b}\n",
              {"2:9: la etiqueta HTML que empieza aquí no se cierra con «>»"}},
        Fault{"several faults, each reported",
              cat + "¿Uno? {T}\n\n¿Dos? {~a ~b}\n\n¿Tres? {=a ~b ~c ~d ~e ~f}\n",
              {"2:7: pregunta de verdadero o falso («{T}» o «{F}»)" + only_multiple_choice,
               "4:7: ninguna respuesta es la correcta: marque la correcta con «=» en lugar de «~»",
               "6:24: hay 6 respuestas y caben 5: sobra 1; quite alguna incorrecta"}}),
    fault_number);

TEST(GiftSyntax, ReadsTheMultipleChoiceQuestionInItsParts) {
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
    EXPECT_EQ(question.right, 1);
}

TEST(GiftSyntax, HonoursEscapesAndTheLineBreak) {
    const gift::Question question = first_question(
        "$CATEGORY: A/B\n\n"
        "Dos \\~ tres \\= \\#1 \\{x\\} a\\:b \\\\ c\\d\\nsegunda   línea {=\\=a ~b\\#c ~T ~x->y}\n");
    EXPECT_EQ(question.line1, "Dos ~ tres = #1 {x} a:b \\ c\\d");
    EXPECT_EQ(question.line2, cp("segunda línea"));
    EXPECT_EQ(question.options, (std::vector<std::string>{"=a", "b#c", "T", "x->y"}));
}

TEST(GiftSyntax, ReadsPlainTextOutOfHtml) {
    const gift::Question question = first_question(
        "$CATEGORY: A/B\n\n"
        "[html]<p dir\\=\"ltr\" style\\=\"text-align\\: left;\"><strong>¿Qu&eacute;</strong> es "
        "<em>H<span>2</span>O</em>?&nbsp;</p><p>&#191;Y &#xe9;l&hellip;?</p> "
        "{=<p>el &aacute;gua</p> ~Fin &amp; &lt;ya&gt; &fin}\n");
    EXPECT_EQ(question.line1, cp("¿Qué es H2O?"));
    EXPECT_EQ(question.line2, cp("¿Y él...?"));
    EXPECT_EQ(question.options, (std::vector<std::string>{cp("el água"), "Fin & <ya> &fin"}));
    // Only two rows fit: the third, after the <br>, shows as the overflow message would say.
    const auto reading = gift::read_bank("$CATEGORY: A/B\n\n[html]<p>Uno</p><p>Dos<br>Tres</p> {=a ~b}\n");
    EXPECT_EQ(
        findings(reading),
        (Findings{
            "3:27: el enunciado no cabe en dos líneas de 42 caracteres: sobran 4 caracteres desde aquí; "
            "acórtelo o cambie dónde parte la línea el «\\n»"}));
}

TEST(GiftSyntax, CategoriesAndTopicsComeInTheOrderOfFirstUse) {
    const gift::Reading reading = gift::read_bank(
        "$CATEGORY: $course$/top/Historia/Prehistoria\n\nA {=a ~b}\n\n"
        "$CATEGORY: $course$/top/Ciencias/Física\n\nB {=a ~b}\n\n"
        "$CATEGORY: $course$/top/Historia/Edad  Media\n\nC {=a ~b}\n\n"
        "$CATEGORY: Ciencias/Química\n\n"
        "$CATEGORY: Historia/Prehistoria\n\nD {=a ~b}\n\n"
        "$CATEGORY: Lengua//Literatura/Poesía\n\nE {=a ~b}\n");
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
    EXPECT_EQ(c[2].name, "Lengua/Literatura");
}

}  // namespace
