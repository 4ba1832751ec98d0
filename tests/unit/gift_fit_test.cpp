#include <gtest/gtest.h>

#include "gift_fixture.h"

namespace {

std::string letters(int n, char first = 'a') {
    std::string text;
    for (int i = 0; i < n; ++i) text.push_back(static_cast<char>(first + i % 26));
    return text;
}

const std::string cat = "$CATEGORY: A/B\n\n";

TEST(GiftFit, StatementsWrapAtSpacesIntoTwoRowsOf42) {
    struct Case {
        std::string statement, line1, line2;
    };
    const std::string w41 = letters(41), w42 = letters(42);
    for (const Case& c : {
             Case{w42, w42, ""},
             Case{w42 + " x", w42, "x"},
             Case{"x " + w41, "x", w41},
             Case{"uno dos tres\\ncuatro", "uno dos tres", "cuatro"},
             Case{w41 + " b\\nc", "", ""},  // three rows: an error below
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

const std::string too_long = "el enunciado no cabe en dos líneas de 42 caracteres: ";
const std::string too_long_end = " desde aquí; acórtelo o cambie dónde parte la línea el «\\n»";

INSTANTIATE_TEST_SUITE_P(
    Rules, GiftFitFault,
    ::testing::Values(
        Fault{"a statement one character too long",
              cat + letters(42) + " " + letters(42) + "x {=a ~b}\n",
              {"3:44: " + too_long + "sobran 43 caracteres" + too_long_end}},
        Fault{"a third row",
              cat + "uno\\ndos\\ntres {=a ~b}\n",
              {"3:11: " + too_long + "sobran 4 caracteres" + too_long_end}},
        Fault{"a word wider than a row",
              cat + "x " + letters(43) + " {=a ~b}\n",
              {"3:3: " + too_long + "sobran 43 caracteres" + too_long_end}},
        Fault{"an option of 37",
              cat + "X {=" + letters(36) + "é ~b}\n",
              {"3:41: la respuesta tiene 37 caracteres y caben 36: sobra 1 carácter desde aquí; acórtela"}},
        Fault{"a topic name of 17",
              "$CATEGORY: A/Descubrimientos xy\n\nX {=a ~b}\n",
              {"1:30: el nombre del tema «Descubrimientos xy» tiene 18 caracteres y caben 15: sobran 3 "
               "caracteres; acórtelo"}},
        Fault{"seven categories",
              categories(7, 3),
              {"25:12: hay 7 categorías y caben 6: sobra 1 categoría; junte sus temas en las demás o "
               "póngala en otro fichero"}},
        Fault{"labels wider than the bar",
              categories(6, 12),
              {"1:12: los nombres de las categorías («1.NOMBRE», separados por un espacio) no caben en la "
               "barra de "
               "80 columnas: sobran 9 caracteres; acorte alguno"}},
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

TEST(GiftFit, TheLimitsThemselvesFit) {
    // Six labels of 80 columns in all, five topics in the first category, a topic name of 15, an option
    // of 36.
    std::string file;
    for (int i = 0; i < 6; ++i) {
        const std::string name = letters(i == 0 ? 13 : 10, static_cast<char>('A' + i));
        file += "$CATEGORY: " + name + "/Descubrimiento" + std::to_string(i) + "\n\nX {=" + letters(36) +
                " ~b ~c ~d ~e}\n\n";
    }
    for (int t = 1; t < 5; ++t)
        file += "$CATEGORY: " + letters(13, 'A') + "/T" + std::to_string(t) + "\n\nX {=a ~b}\n\n";
    const gift::Reading reading = gift::read_bank(file);
    EXPECT_TRUE(reading.ok()) << ::testing::PrintToString(findings(reading));
    ASSERT_EQ(reading.bank.categories.size(), 6u);
    EXPECT_EQ(reading.bank.categories[0].topics.size(), 5u);
}

}  // namespace
