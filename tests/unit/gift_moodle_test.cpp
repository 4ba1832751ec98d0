/*
 * Feeds small GIFT texts to the reader and compares its exact findings and the bank it builds. One
 * parameterised test runs the tables on category names, text formats, weights, question kinds and
 * question names; a second one, with its own table, checks where the questions of nested
 * categories are placed. Two plain tests at the end cover a bank with nothing left to play, the
 * count of questions left out, and strict reading. Expected positions are line and column, counted
 * in characters, so a change to a case's text moves them.
 */
#include <gtest/gtest.h>

#include "gift_fixture.h"

// What a bank exported from Moodle holds, in the shapes its export and its documentation write, and what
// comes of each: played as Moodle shows it, left out with a warning, or an error for what is broken.
namespace {

const std::string cat = "$CATEGORY: A/B\n\n";
// Goes after the case's text, so the positions in that text do not move; the blank line it starts
// with ends the question before it. Its category differs from the case's, which lets the test tell
// which question was played.
const std::string filler = "\n\n$CATEGORY: Otra/Otra\n\nOtra {=a ~b}\n";

// Converts the two rows to the screen's characters but takes the options as they are, so options
// with accents must come through cps. The right answer is counted from 0.
gift::Question mc(std::string line1, std::vector<std::string> options, int right, std::string line2 = "") {
    return {cp(line1), cp(line2), std::move(options), right, false};
}

// An expected true-or-false question: 0 is "Verdadero" and 1 is "Falso". The last value asks that
// the options keep this order, where mc sets it to false.
gift::Question true_or_false(std::string line1, int right) {
    return {cp(line1), "", {"Verdadero", "Falso"}, right, true};
}

std::vector<std::string> cps(std::initializer_list<std::string_view> texts) {
    std::vector<std::string> out;
    for (std::string_view text : texts) out.push_back(cp(text));
    return out;
}

// Starts the expected warning for a question that is not played. Strict reading words this
// differently, so the last test does not use it.
const std::string left_out = "aviso: se deja fuera ";

class GiftMoodle : public ::testing::TestWithParam<Case> {};

TEST_P(GiftMoodle, PlaysWhatMoodleWouldAsAMultipleChoiceAndSaysWhatItLeavesOut) {
    const Case& c = GetParam();
    // Without the filler, a case whose only question is left out would also report that nothing
    // remains to play, and its expected findings would need that error too.
    const gift::Reading reading = gift::read_bank(c.played ? c.file : c.file + filler);
    EXPECT_EQ(findings(reading), c.expected);
    ASSERT_FALSE(reading.bank.categories.empty()) << ::testing::PrintToString(findings(reading));
    const gift::Category& category = reading.bank.categories[0];
    if (!c.played) {
        // The filler comes last in the file, so its category can be the first of the bank only if
        // the case's own category has not been kept.
        EXPECT_EQ(category.name, "Otra") << "the case's question is not played";
        return;
    }
    EXPECT_EQ(category.name + "/" + category.topics[0].name, cp(c.played_in));
    EXPECT_EQ(category.topics[0].questions[0], *c.played);
}

const std::string moodle_default = "$CATEGORY: $course$/top/Por defecto en 1º ESO";

// The "substr(11)" takes off "$CATEGORY: " to leave the path for Moodle's comment line. A name too
// long is pointed at where it stops fitting: "Por defecto en 1º ESO" starts at column 25, its
// first 15 characters end at 39, so the warning says 40, and the cut name also loses its last
// space. In the bar the longest labels give way first: three names come down to 17 characters,
// while "Física y química", with 16, stays whole. The file without a category gets "banco" because
// no file name is passed.
INSTANTIATE_TEST_SUITE_P(
    Categories, GiftMoodle,
    ::testing::Values(
        Case{"the parents Moodle writes before a category are not seen",
             "// question: 0  name: Switch category to $course$/top\n$CATEGORY: $course$/top\n\n\n"
             "// question: 0  name: Switch category to " +
                 moodle_default.substr(11) + "\n" + moodle_default + "\n\n" + moodle_default +
                 "/Historia/Prehistoria\n\n¿Qué? {=a ~b}",
             {},
             mc("¿Qué?", {"a", "b"}, 0),
             "Historia/Prehistoria"},
        Case{"a category of one part is one topic of its name",
             "$CATEGORY: $course$/top/Historia\n\n¿Qué? {=a ~b}",
             {},
             mc("¿Qué?", {"a", "b"}, 0),
             "Historia/Historia"},
        Case{"questions straight in the course's default category",
             moodle_default + "\n\n¿Qué? {=a ~b}",
             {"1:40: aviso: el nombre del tema «Por defecto en 1º ESO» tiene 21 caracteres y caben 15: se "
              "muestra «Por defecto en»; póngale un nombre más corto en Moodle o en el fichero"},
             mc("¿Qué?", {"a", "b"}, 0),
             "Por defecto en 1º ESO/Por defecto en"},
        Case{"questions before any category play in a topic named after the file",
             "// question: 12  name: Sin categoría\n¿Qué? {=a ~b}\n\n¿Y? {=c ~d}",
             {"2:1: aviso: las preguntas sin «$CATEGORY» se juegan en un tema «banco»; para tener las "
              "categorías de Moodle, marque al exportar la casilla que escribe la categoría en el fichero"},
             mc("¿Qué?", {"a", "b"}, 0),
             "banco/banco"},
        Case{"category labels too wide for the bar are cut, the longest first",
             "$CATEGORY: Lengua castellana y literatura/Autores\n\nX {=a ~b}\n\n"
             "$CATEGORY: Geografía e historia/Ríos\n\nX {=a ~b}\n\n"
             "$CATEGORY: Biología y geología/Células\n\nX {=a ~b}\n\n"
             "$CATEGORY: Física y química/Átomos\n\nX {=a ~b}",
             {"1:12: aviso: las categorías no caben enteras en la barra del menú: «Lengua castellana y "
              "literatura» se muestra «Lengua castellana»; póngale un nombre más corto en Moodle o en el "
              "fichero",
              "5:12: aviso: las categorías no caben enteras en la barra del menú: «Geografía e historia» se "
              "muestra «Geografía e histo»; póngale un nombre más corto en Moodle o en el fichero",
              "9:12: aviso: las categorías no caben enteras en la barra del menú: «Biología y geología» se "
              "muestra «Biología y geolog»; póngale un nombre más corto en Moodle o en el fichero",
              "13:29: aviso: la letra «Á» no está en la pantalla: se muestra como «A»"},
             mc("X", {"a", "b"}, 0),
             "Lengua castellana/Autores"}),
    fault_number);

// A format tag before the statement also holds for answers without their own: under [plain],
// "<i>ya</i>" keeps its tags as text, while the answers tagged [html] and [moodle] lose them. The
// "\\=" and "\\:" in these strings are GIFT escapes, needed because a bare = would start an
// answer. After "####" the marks ~ and = are plain text. Paragraphs and breaks become rows: empty
// ones at the ends go, and those between "Uno" and "Dos" make a single break, which leaves the two
// rows the screen has.
INSTANTIATE_TEST_SUITE_P(
    Formats, GiftMoodle,
    ::testing::Values(
        Case{"an answer without a tag has the statement's format",
             cat + "::Francia::[html]<p>¿Capital de Francia?</p>{\n"
                   "\t=<p dir\\=\"ltr\" style\\=\"text-align\\: left;\">París<br></p>\n\t~<p>Lyon</p>\n}",
             {},
             mc("¿Capital de Francia?", cps({"París", "Lyon"}), 0)},
        Case{"text with tags and no format tag is HTML, as Moodle's own format reads it",
             cat + "<p>¿Capital de <b>Italia</b>?</p> {=Roma ~<i>Milán</i>}",
             {},
             mc("¿Capital de Italia?", cps({"Roma", "Milán"}), 0)},
        Case{"each answer and feedback may have its own tag",
             cat + "[plain]¿Es a <b> c? {=[html]<i>sí</i>#[html]<p>Bien</p> ~[moodle]<i>no</i> "
                   "~<i>ya</i>#[plain]x}",
             {},
             mc("¿Es a <b> c?", cps({"sí", "no", "<i>ya</i>"}), 0)},
        Case{"the elements Moodle's editor writes are read as their text",
             cat +
                 "[html]<div>H<sub>2</sub>O, m<sup>2</sup>, <font color\\=\"red\">rojo</font>, <u>esto</u> y "
                 "<span lang\\=\"es\"><b>eso</b></span></div> {=a ~b}",
             {},
             mc("H2O, m2, rojo, esto y eso", {"a", "b"}, 0)},
        Case{"breaks and blanks at the ends of a text are dropped, several in a row make one",
             cat + "[html]<p><br></p><p>&nbsp;Uno</p><p></p><p>Dos<br><br></p><br> {=a<br> ~&nbsp;b&nbsp;}",
             {},
             mc("Uno", {"a", "b"}, 0, "Dos")},
        Case{"markdown's emphasis markers are dropped, a snake_case and a lone star are not",
             cat + "[markdown]¿Es 2 * 3 un *producto*? ¿Y __snake_case__? {=**Sí** ~_No_}",
             {},
             mc("¿Es 2 * 3 un producto? ¿Y snake_case?", cps({"Sí", "No"}), 0)},
        Case{"the general feedback is no answer",
             cat + "¿Cuál? {\n\t=a#Sí\n\t~b\n\t####Ni ~c ni =d son respuestas.\n}",
             {},
             mc("¿Cuál?", {"a", "b"}, 0)},
        Case{"a missing word is a gap in the statement",
             cat + "El Quijote lo escribió {~Lope =Cervantes ~Quevedo} en 1605.",
             {},
             mc("El Quijote lo escribió _____ en 1605.", {"Lope", "Cervantes", "Quevedo"}, 1)},
        Case{"the euro sign is written EUR",
             cat + "¿Cuánto es 3 € más 2 €? {=5 € ~6 €}",
             {},
             mc("¿Cuánto es 3 EUR más 2 EUR?", {"5 EUR", "6 EUR"}, 0)}),
    fault_number);

// The weight decides, not the mark: "~%100%Roma" is the right answer although ~ marks a wrong one.
// Zero and negative weights play as wrong without a word; a weight between 0 and 100 does too, but
// with one warning for the question, placed at the first such weight and giving their number.
// Exactly one answer must be fully right. With none, the question is left out at its first answer
// (3:11); with two, at the second right one (3:22).
INSTANTIATE_TEST_SUITE_P(
    Weights, GiftMoodle,
    ::testing::Values(
        Case{"weights as Moodle writes them, one answer fully right",
             cat + "¿Capital? {\n\t=%100%París\n\t~%-33.33333%Lyon\n\t~%0%Niza\n\t~ %-50%Lille\n}",
             {},
             mc("¿Capital?", cps({"París", "Lyon", "Niza", "Lille"}), 0)},
        Case{"a wrong mark with a full weight is the right answer",
             cat + "¿Capital? {~%-100%Milán ~%100%Roma}",
             {},
             mc("¿Capital?", cps({"Milán", "Roma"}), 1)},
        Case{"a partial weight plays as wrong",
             cat + "¿Capital? {=Roma ~%50%Milán ~ %25%Turín}",
             {"3:19: aviso: «¿Capital?»: las 2 respuestas con un peso parcial («~%50%») se juegan como "
              "incorrectas"},
             mc("¿Capital?", cps({"Roma", "Milán", "Turín"}), 0)},
        Case{"multiple answers, none fully right",
             cat + "¿Cuáles? {~%50%a ~%50%b ~%-100%c}",
             {"3:11: " + left_out + "«¿Cuáles?»: una pregunta de varias respuestas (ninguna vale el 100 %)"}},
        Case{"two answers fully right",
             cat + "  ::Dos:: ¿Cuál? {=a =%100%b ~c}",
             {"3:22: " + left_out + "«Dos»: una pregunta de varias respuestas (2 son correctas)"}}),
    fault_number);

// A left-out question is reported where the reason stands, not where the question starts: at the
// "#" of a numerical one, at the sixth option, at the "<" of an image. Answers that all start with
// "=" are a short answer whatever their weights. The long statement has 90 characters: its first
// row ends at 42 with "apareció", the second takes up to "en la", and "Península?", at column 81,
// would need a third. The message quotes its first 40 characters. A tab counts as one column, so
// the "->" after "Perro" is at 4:9.
INSTANTIATE_TEST_SUITE_P(
    Kinds, GiftMoodle,
    ::testing::Values(
        Case{"true plays as two options in that order",
             cat + "::Sol::El Sol es una estrella. {T}",
             {},
             true_or_false("El Sol es una estrella.", 0)},
        Case{"false, with its feedbacks",
             cat + "La Luna es un planeta. {FALSE#No lo es.#Bien.}",
             {},
             true_or_false("La Luna es un planeta.", 1)},
        Case{"true with a general feedback",
             cat + "¿Es agua el H2O? {TRUE####Sí.}",
             {},
             true_or_false("¿Es agua el H2O?", 0)},
        Case{"short answer",
             cat + "¿Cómo se dice rana? {=Frog =frog}",
             {"3:22: " + left_out +
              "«¿Cómo se dice rana?»: una pregunta de respuesta corta (solo respuestas «=»)"}},
        Case{"short answer with weights and feedbacks",
             cat + "¿Rana? {=%100%Frog# =%50%Toad#Casi}",
             {"3:9: " + left_out + "«¿Rana?»: una pregunta de respuesta corta (solo respuestas «=»)"}},
        Case{"numerical",
             cat + "¿Cuánto? {#3:1}",
             {"3:11: " + left_out + "«¿Cuánto?»: una pregunta numérica («{#»)"}},
        Case{"numerical of several answers",
             cat + "¿Año? {#\n\t=1492:0\n\t=%50%1490:5\n}",
             {"3:8: " + left_out + "«¿Año?»: una pregunta numérica («{#»)"}},
        Case{"matching",
             cat + "Una a cada uno. {\n\t=Perro -> ladra\n\t=Gato -> maúlla\n\t=Vaca -> muge\n}",
             {"4:9: " + left_out + "«Una a cada uno.»: una pregunta de emparejamiento («->»)"}},
        Case{"essay",
             cat + "Escriba sobre la Luna. {}",
             {"3:24: " + left_out + "«Escriba sobre la Luna.»: una pregunta de ensayo («{}»)"}},
        Case{"essay with a general feedback",
             cat + "Escriba sobre la Luna. {####Basta con tres líneas.}",
             {"3:24: " + left_out + "«Escriba sobre la Luna.»: una pregunta de ensayo («{}»)"}},
        Case{"description",
             cat + "::Intro::[html]<p>Lea esto antes de seguir.</p>",
             {"3:1: " + left_out + "«Intro»: una descripción (un texto sin respuestas entre «{» y «}»)"}},
        Case{"more than five options",
             cat + "¿Cuál? {=a ~b ~c ~d ~e ~f}",
             {"3:24: " + left_out + "«¿Cuál?»: una pregunta de 6 respuestas, caben 5"}},
        Case{"an image",
             cat + "[html]<p>¿Qué es? <img src\\=\"@@PLUGINFILE@@/a.png\" alt\\=\"a\"></p>{=a ~b}",
             {"3:19: " + left_out + "«¿Qué es?»: una imagen («<img>»), que la pantalla no puede mostrar"}},
        Case{"a table in an answer",
             cat + "[html]¿Cuál? {=<table><tr><td>a</td></tr></table> ~b}",
             {"3:16: " + left_out + "«¿Cuál?»: una tabla («<table>»), que la pantalla no puede mostrar"}},
        Case{
            "another element",
            cat + "[html]¿Cuál? <video src\\=\"a.mp4\"></video> {=a ~b}",
            {"3:14: " + left_out + "«¿Cuál?»: el elemento HTML «<video>», que la pantalla no puede mostrar"}},
        Case{"a character the screen cannot show",
             cat + "¿Quién?\n{=Erdős ~b}",
             {"4:6: " + left_out + "«¿Quién?»: «ő» (U+0151), que la pantalla no puede mostrar"}},
        Case{"a character from an HTML entity",
             cat + "[html]Una &#8486; {=a ~b}",
             {"3:11: " + left_out + "«Una &#8486;»: «\u2126» (U+2126), que la pantalla no puede mostrar"}},
        Case{"a control character",
             cat + "Uno\x01 {=a ~b}",
             {"3:4: " + left_out +
              "«Uno\x01»: un carácter de control (U+0001), que la pantalla no puede mostrar"}},
        Case{"a statement too long",
             cat +
                 "¿En qué período de la Prehistoria apareció por primera vez la agricultura en la Península? "
                 "{=a ~b}",
             {"3:81: " + left_out +
              "«¿En qué período de la Prehistoria aparec…»: un enunciado de 90 caracteres, que no cabe en "
              "dos líneas de 42"}},
        Case{"a statement of three rows",
             cat + "Uno\\ndos\\ntres {=a ~b}",
             {"3:11: " + left_out + "«Uno dos tres»: un enunciado de 3 líneas, caben 2 de 42 caracteres"}},
        Case{"an option too long",
             cat + "¿Cuál? {=En el Neolítico, hace unos diez mil años ~b}",
             {"3:10: " + left_out + "«¿Cuál?»: una respuesta de 40 caracteres, caben 36"}}),
    fault_number);

// The name in a message is the title between "::", or else the name in Moodle's comment; the
// number comes from that comment in both cases. Another comment line may stand between Moodle's
// comment and its question, but the name does not pass on to a later question: "Segunda" is shown
// by its statement and without a number. In that case the first question does play, so the file is
// read without the filler and the warning concerns the second one.
INSTANTIATE_TEST_SUITE_P(
    Names, GiftMoodle,
    ::testing::Values(
        Case{
            "a question is named by its title and the number Moodle's export gives it",
            cat +
                "// question: 1234  name: Pax Romana\n::Pax Romana::¿Cuándo empezó?\n{\n\t=Con Augusto, hace "
                "más de dos mil años ya\n\t~b\n}",
            {"6:3: " + left_out + "«Pax Romana» (pregunta 1234): una respuesta de 40 caracteres, caben 36"}},
        Case{"without a title, by the name in Moodle's comment",
             cat + "// question: 77  name: Los ríos\n// Una nota del profesor.\n¿Cuál? {=a =b ~c}",
             {"5:12: " + left_out +
              "«Los ríos» (pregunta 77): una pregunta de varias respuestas (2 son correctas)"}},
        Case{"a title's escapes are read as its text",
             cat + "::Uno\\: dos:: ¿Cuánto? {#1}",
             {"3:25: " + left_out + "«Uno: dos»: una pregunta numérica («{#»)"}},
        Case{"Moodle's comment names only the question right after it",
             cat + "// question: 5  name: Primera\nPrimera {=a ~b}\n\nSegunda {#1}",
             {"6:10: " + left_out + "«Segunda»: una pregunta numérica («{#»)"},
             mc("Primera", {"a", "b"}, 0)},
        Case{
            "a partial weight is pointed at and the question named",
            cat + "// question: 9  name: Capitales\n::Capitales::¿Capital?\n{=Roma\n~Milán\n~%50%Turín}",
            {"7:2: aviso: «Capitales» (pregunta 9): la respuesta con un peso parcial («~%50%») se juega como "
             "incorrecta"},
            mc("¿Capital?", cps({"Roma", "Milán", "Turín"}), 0)}),
    fault_number);

// Where each category's questions play: "Category: topic, topic | Category: topic".
struct Tree {
    const char* what;
    std::string file;
    std::string layout;
    Findings expected;
};
// Must be in the same namespace as Tree, because GoogleTest finds it by argument-dependent lookup;
// without it a failing case would be printed as raw bytes.
void PrintTo(const Tree& tree, std::ostream* out) { *out << tree.what; }

// Turns the names back into UTF-8, so that the expected layouts can be plain literals. The order
// of categories and topics shows in the text and is therefore checked too; an empty bank gives an
// empty text.
std::string layout(const gift::Bank& bank) {
    std::string text;
    for (const gift::Category& category : bank.categories) {
        text += (text.empty() ? "" : " | ") + gift::from_cp437(category.name) + ":";
        for (std::size_t t = 0; t < category.topics.size(); ++t)
            text += (t == 0 ? " " : ", ") + gift::from_cp437(category.topics[t].name);
    }
    return text;
}

class GiftCategoryTree : public ::testing::TestWithParam<Tree> {};

TEST_P(GiftCategoryTree, ACategoryWithQuestionsAndSubcategoriesPlaysItsOwnInATopicOfItsName) {
    const gift::Reading reading = gift::read_bank(GetParam().file);
    EXPECT_EQ(findings(reading), GetParam().expected);
    EXPECT_EQ(layout(reading.bank), GetParam().layout);
}

// Has 46 characters, so the name put after it starts at column 47, the column in the expected
// warnings.
const std::string course = "$CATEGORY: $course$/top/Por defecto en 2º ESO/";
const std::string parent_warning =
    "aviso: la categoría «Historia» tiene preguntas y también subcategorías: sus preguntas se juegan en un "
    "tema «Historia» dentro de ella, tras los de sus subcategorías";

// The last part of a path is the topic and the one before it the category, so "A/B/C" plays in
// category B. A parent's own questions go after the topics of its subcategories wherever they
// stand in the file, and the warning points at the line that names the parent: 1:47 when it comes
// first, 5:47 when it follows one child of four lines. A parent without questions gets neither a
// topic nor a warning. Questions before any category are not treated as a parent's: their topic
// keeps its place before "Roma", with no such warning.
INSTANTIATE_TEST_SUITE_P(
    Parents, GiftCategoryTree,
    ::testing::Values(
        Tree{"Moodle's export: the parent and its questions first, then its children",
             course + "Historia\n\nH {=a ~b}\n\n" + course + "Historia/Roma\n\nR {=a ~b}\n\n" + course +
                 "Historia/Edad Media\n\nM {=a ~b}\n\n" + course + "Ciencias/Física\n\nF {=a ~b}\n",
             "Historia: Roma, Edad Media, Historia | Ciencias: Física",
             {"1:47: " + parent_warning}},
        Tree{"the parent's questions after its children",
             course + "Historia/Roma\n\nR {=a ~b}\n\n" + course + "Historia\n\nH {=a ~b}\n",
             "Historia: Roma, Historia",
             {"5:47: " + parent_warning}},
        Tree{"a parent Moodle writes without questions is not seen",
             course + "Historia\n\n" + course + "Historia/Roma\n\nR {=a ~b}\n",
             "Historia: Roma",
             {}},
        Tree{"each level of a deeper tree",
             "$CATEGORY: A\n\nX {=a ~b}\n\n$CATEGORY: A/B\n\nX {=a ~b}\n\n$CATEGORY: A/B/C\n\nX {=a ~b}\n",
             "A: A | B: C, B",
             {"1:12: aviso: la categoría «A» tiene preguntas y también subcategorías: sus preguntas se "
              "juegan en "
              "un tema «A» dentro de ella, tras los de sus subcategorías",
              "5:14: aviso: la categoría «B» tiene preguntas y también subcategorías: sus preguntas se "
              "juegan en "
              "un tema «B» dentro de ella, tras los de sus subcategorías"}},
        Tree{"the questions without a category are no parent of a category of the file's name",
             "X {=a ~b}\n\n$CATEGORY: banco/Roma\n\nR {=a ~b}\n",
             "banco: banco, Roma",
             {"1:1: aviso: las preguntas sin «$CATEGORY» se juegan en un tema «banco»; para tener las "
              "categorías "
              "de Moodle, marque al exportar la casilla que escribe la categoría en el fichero"}}),
    fault_number);

TEST(GiftMoodle, ABankLeftWithNothingToPlayIsAnErrorThatPointsAtTheWarnings) {
    // Both questions are of kinds the screen does not play. The findings are expected in order of
    // position, so the error, placed at 1:1, comes before the two warnings that explain it.
    const gift::Reading reading = gift::read_bank(cat + "¿Rana? {=Frog}\n\n¿Cuánto? {#3}\n");
    EXPECT_FALSE(reading.ok());
    EXPECT_EQ(
        findings(reading),
        (Findings{
            "1:1: no queda ninguna pregunta que presentar: los avisos dicen por qué se deja fuera cada una",
            "3:9: " + left_out + "«¿Rana?»: una pregunta de respuesta corta (solo respuestas «=»)",
            "5:11: " + left_out + "«¿Cuánto?»: una pregunta numérica («{#»)"}));
    EXPECT_EQ(reading.questions_left_out, 2u);
}

TEST(GiftMoodle, CountsWhatItLeavesOutAndStrictMakesEveryWarningAnError) {
    // One text with four things to warn of: a question before any category, a short answer, a
    // letter without a glyph and a partial weight. Only the short answer is lost, so the count is
    // 1 and two categories remain.
    const std::string file =
        "¿Qué? {=a ~b}\n\n¿Rana? {=Frog}\n\n$CATEGORY: Ámbitos/B\n\n¿Bien? {=a ~%50%b}\n";
    const gift::Reading lenient = gift::read_bank(file, {.file_name = "/curso/Física 1.gift"});
    EXPECT_TRUE(lenient.ok());
    EXPECT_EQ(lenient.questions_left_out, 1u);
    ASSERT_EQ(lenient.bank.categories.size(), 2u);
    // The folder and the ".gift" ending are dropped from the file name, and the rest names the
    // category of the questions that have none.
    EXPECT_EQ(lenient.bank.categories[0].name, cp("Física 1"));

    // The same text with strict set: the warnings become errors, lose their "aviso: " and keep
    // their positions, and no part of the bank is handed over. The left-out question is now told
    // as what would happen, "se dejaría fuera".
    const gift::Reading strict = gift::read_bank(file, {.file_name = "/curso/Física 1.gift", .strict = true});
    EXPECT_FALSE(strict.ok());
    EXPECT_TRUE(strict.bank.categories.empty());
    EXPECT_EQ(
        findings(strict),
        (Findings{
            "1:1: las preguntas sin «$CATEGORY» se juegan en un tema «Física 1»; para tener las "
            "categorías de Moodle, marque al exportar la casilla que escribe la categoría en el fichero",
            "3:9: se dejaría fuera «¿Rana?»: una pregunta de respuesta corta (solo respuestas «=»)",
            "5:12: la letra «Á» no está en la pantalla: se muestra como «A»",
            "7:13: «¿Bien?»: la respuesta con un peso parcial («~%50%») se juega como incorrecta"}));
}

}  // namespace
