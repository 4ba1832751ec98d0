/*
 * Checks how UTF-8 text in a GIFT file becomes the CP437 text of the screen: replaced punctuation
 * and spaces, accents lost with a warning, and errors for what cannot be converted. Most tests go
 * through the reader and compare its question or its findings; the last one calls the two
 * converters directly, there and back.
 */
#include <gtest/gtest.h>

#include "gift/convert.h"
#include "gift_fixture.h"

namespace {

const std::string cat = "$CATEGORY: A/B\n\n";

TEST(GiftCharacters, TypographicFormsBecomeThePlainOnes) {
    const gift::Question question =
        first_question(cat + "‘Sí’, dijo “él” – y —no— … fin‐de′ ¿ñ? {=½ º ü ♥ ~a}\n");
    EXPECT_EQ(question.line1, cp("'Sí', dijo \"él\" - y -no- ... fin-de' ¿ñ?"));
    EXPECT_EQ(question.options[0], cp("½ º ü ♥"));
}

TEST(GiftCharacters, NoBreakAndThinSpacesAreSpaces) {
    const gift::Question question =
        first_question(cat + "Uno\u00A0\u00A0dos\u2009tres\u202F {=a\u00A0 ~b}\n");
    // The two no-break spaces between the first words make one space, and the blanks at the end of
    // a text are dropped.
    EXPECT_EQ(question.line1, "Uno dos tres");
    EXPECT_EQ(question.options[0], "a");
}

TEST(GiftCharacters, CapitalsWithoutAGlyphLoseTheirAccentWithAWarning) {
    const gift::Reading reading =
        gift::read_bank("$CATEGORY: Geografía/Países\n\nÁfrica y Ñandú, Óscar {=ÉL ~Ìa}\n");
    ASSERT_TRUE(reading.ok());
    const gift::Question& question = reading.bank.categories[0].topics[0].questions[0];
    // CP437 has É, Ñ and ú but not Á, Ó or Ì, so only those three change and warn. Columns count
    // characters, not bytes: Ó is at column 17, though three two-byte letters stand before it.
    EXPECT_EQ(question.line1, cp("Africa y Ñandú, Oscar"));
    EXPECT_EQ(question.options, (std::vector<std::string>{cp("ÉL"), "Ia"}));
    EXPECT_EQ(
        findings(reading),
        (Findings{
            "3:1: aviso: «África y Ñandú, Óscar»: la letra «Á» no está en la pantalla: se muestra como «A»",
            "3:17: aviso: «África y Ñandú, Óscar»: la letra «Ó» no está en la pantalla: se muestra como «O»",
            "3:29: aviso: «África y Ñandú, Óscar»: la letra «Ì» no está en la pantalla: se muestra como "
            "«I»"}));
}

class GiftCharacterFault : public ::testing::TestWithParam<Fault> {};

// A question with such a character is left out (see the Moodle cases); a name or the file is an error.
TEST_P(GiftCharacterFault, IsAnErrorThatShowsTheCharacter) {
    const gift::Reading reading = gift::read_bank(GetParam().file);
    EXPECT_EQ(findings(reading), GetParam().expected) << GetParam().what;
    EXPECT_FALSE(reading.ok());
}

// The positions show what is counted: a CRLF ends one line, and a byte order mark takes no column,
// so the surrogate after "ab" is at 1:3. C0 80 is an overlong NUL, ED A0 80 is U+D800, and E2 82
// lacks its third byte.
INSTANTIATE_TEST_SUITE_P(
    Rules, GiftCharacterFault,
    ::testing::Values(
        Fault{"a character beyond the BMP, in a topic name",
              "$CATEGORY: A/B 😀\n\nX {=a ~b}\n",
              {"1:16: el nombre «B 😀» tiene «😀» (U+1F600), que la pantalla no puede mostrar: cámbielo"}},
        Fault{
            "a byte that is not UTF-8",
            cat + "Añ\xF1o {=a ~b}\n",
            {"3:3: el fichero no está en UTF-8 (hay un byte que no lo es aquí): guárdelo con la codificación "
             "UTF-8"}},
        Fault{
            "an overlong form, after CRLF lines",
            "$CATEGORY: A/B\r\n\r\nX\xC0\x80 {=a ~b}\r\n",
            {"3:2: el fichero no está en UTF-8 (hay un byte que no lo es aquí): guárdelo con la codificación "
             "UTF-8"}},
        Fault{
            "a surrogate",
            "\xEF\xBB\xBF"
            "ab\xED\xA0\x80",
            {"1:3: el fichero no está en UTF-8 (hay un byte que no lo es aquí): guárdelo con la codificación "
             "UTF-8"}},
        Fault{
            "a sequence cut short at the end",
            cat + "X {=a ~b}\n\xE2\x82",
            {"4:1: el fichero no está en UTF-8 (hay un byte que no lo es aquí): guárdelo con la codificación "
             "UTF-8"}}),
    fault_number);

TEST(GiftCharacters, EveryGlyphOfTheScreenComesBackFromItsUtf8) {
    std::string all;
    // Code 255 is left out because it is CP437's no-break space, which reads back as a plain
    // space, not as itself.
    for (int code = 1; code < 255; ++code) all.push_back(static_cast<char>(code));
    gift::Text text;
    const std::string utf8 = gift::from_cp437(all);
    for (char byte : utf8) text.append(byte, {});
    gift::Diagnostics diagnostics;
    EXPECT_EQ(gift::to_cp437(text, diagnostics).text.bytes, all);
    EXPECT_TRUE(diagnostics.list().empty());
}

}  // namespace
