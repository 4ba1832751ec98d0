/*
 * Checks the sizes a bank must keep to fit the screen: the two rows of a statement, the number of
 * categories and topics, and the width of names and options. Small generators build files of a
 * given size. The faults go over a limit and must be reported with the amount, and the last test
 * stands exactly on the limits, then one column past.
 */
#include <gtest/gtest.h>

#include "gift_fixture.h"

namespace {

// Counts up from the first letter and starts again after 26: letters(3, 'B') is "BCD", and
// letters(42) ends in a second run from "a" to "p".
std::string letters(int n, char first = 'a') {
    std::string text;
    for (int i = 0; i < n; ++i) text.push_back(static_cast<char>(first + i % 26));
    return text;
}

const std::string cat = "$CATEGORY: A/B\n\n";

TEST(GiftFit, StatementsWrapAtSpacesIntoTwoRowsOf42) {
    // Hides the fixture's Case inside this test. Both rows empty means the statement does not fit;
    // as it is the file's only question, the whole reading must then fail.
    struct Case {
        std::string statement, line1, line2;
    };
    const std::string w41 = letters(41), w42 = letters(42);
    // "x " and 41 letters make 43 columns, one too many, so the long word moves to the second row.
    // With 41 letters and " b" the b moves down in the same way, and the written break then asks
    // for a third row.
    for (const Case& c : {
             Case{w42, w42, ""},
             Case{w42 + " x", w42, "x"},
             Case{"x " + w41, "x", w41},
             Case{"uno dos tres\\ncuatro", "uno dos tres", "cuatro"},
             Case{w41 + " b\\nc", "", ""},     // three rows: left out, and nothing left to play
             Case{"x " + w41 + "yz", "", ""},  // a word wider than a row
             Case{"\\nsolo la segunda", "", "solo la segunda"},
         }) {
        const gift::Reading reading = gift::read_bank(cat + c.statement + " {=a ~b}\n");
        if (c.line1.empty() && c.line2.empty()) {
            EXPECT_FALSE(reading.ok()) << c.statement;
            continue;
        }
        ASSERT_TRUE(reading.ok()) << c.statement << ::testing::PrintToString(findings(reading));
        const gift::Question& q = reading.bank.categories[0].topics[0].questions[0];
        EXPECT_EQ(q.line1, c.line1) << c.statement;
        EXPECT_EQ(q.line2, c.line2) << c.statement;
    }
}

class GiftFitFault : public ::testing::TestWithParam<Fault> {};

TEST_P(GiftFitFault, SaysByHowMuch) {
    const gift::Reading reading = gift::read_bank(GetParam().file);
    EXPECT_EQ(findings(reading), GetParam().expected) << GetParam().what;
    EXPECT_FALSE(reading.ok());
}

std::string categories(int n, int name_length) {
    std::string file;
    for (int i = 0; i < n; ++i)
        file += "$CATEGORY: " + letters(name_length, static_cast<char>('A' + i)) + "/T\n\nX {=a ~b}\n\n";
    return file;
}

std::string topics(int n) {
    std::string file;
    for (int i = 0; i < n; ++i) file += "$CATEGORY: Ámbitos/T" + std::to_string(i + 1) + "\n\nX {=a ~b}\n\n";
    return file;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, GiftFitFault,
    ::testing::Values(
        Fault{"seven categories",
              categories(7, 3),
              {"25:12: hay 7 categorías y caben 6: sobra 1 categoría; junte sus temas en las demás o "
               "póngala en otro fichero"}},
        Fault{"eight categories, counted without those left with nothing to play",
              categories(8, 3) + "$CATEGORY: Z/T\n\nX {=a}\n",
              {"25:12: hay 8 categorías y caben 6: sobran 2 categorías; junte sus temas en las demás o "
               "póngalas en otro fichero",
               "35:4: aviso: se deja fuera «X»: una pregunta de respuesta corta (solo respuestas «=»)"}},
        Fault{"seven topics, in a category named as the file wrote it",
              topics(7),
              {"1:12: aviso: la letra «Á» no está en la pantalla: se muestra como «A»",
               "21:20: la categoría «Ámbitos» tiene 7 temas y caben 5: sobran 2 temas; páselos a otra "
               "categoría"}},
        Fault{"six topics",
              topics(6),
              {"1:12: aviso: la letra «Á» no está en la pantalla: se muestra como «A»",
               "21:20: la categoría «Ámbitos» tiene 6 temas y caben 5: sobra 1 tema; páselo a otra "
               "categoría"}}),
    fault_number);

// Six categories whose labels take 77 columns and the first name's length, five topics in the first, a
// topic name of 15, an option of 36.
std::string at_the_limits(int first_name) {
    std::string file;
    // With a first name of 11 the names alone take 11 + 5 * 10 = 61 columns. "Descubrimiento" and
    // one digit make the topic name of 15.
    for (int i = 0; i < 6; ++i) {
        const std::string name = letters(i == 0 ? first_name : 10, static_cast<char>('A' + i));
        file += "$CATEGORY: " + name + "/Descubrimiento" + std::to_string(i) + "\n\nX {=" + letters(36) +
                " ~b ~c ~d ~e}\n\n";
    }
    // Naming the first category again adds to it instead of making a seventh: these four topics
    // join the one from the loop above.
    for (int t = 1; t < 5; ++t)
        file += "$CATEGORY: " + letters(first_name, 'A') + "/T" + std::to_string(t) + "\n\nX {=a ~b}\n\n";
    return file;
}

TEST(GiftFit, TheLimitsThemselvesFit) {
    const gift::Reading reading = gift::read_bank(at_the_limits(11));  // labels as wide as the bar, 78
    EXPECT_TRUE(reading.diagnostics.empty()) << ::testing::PrintToString(findings(reading));
    ASSERT_EQ(reading.bank.categories.size(), 6u);
    EXPECT_EQ(reading.bank.categories[0].topics.size(), 5u);
    // One column more, and the widest name loses a character.
    EXPECT_EQ(findings(at_the_limits(12)),
              Findings{"1:12: aviso: las categorías no caben enteras en la barra del menú: «ABCDEFGHIJKL» se "
                       "muestra «ABCDEFGHIJK»; póngale un nombre más corto en Moodle o en el fichero"});
}

}  // namespace
