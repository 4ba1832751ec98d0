/*
 * Checks how numbers and messages are written in Spanish: grouped() for figures, after_colon() for
 * a sentence that follows a colon, and lee_limite(), which reads a name=value limit into an
 * Ordenes and returns an empty string on success or the message on refusal. The expected figures
 * are built with nbsp, so an ordinary space between groups fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/modos.h"
#include "sistema/numbers.h"

namespace {

constexpr const char* nbsp = "\u00A0";

TEST(SpanishNumbers, AreGroupedByNonBreakingSpacesFromFiveDigitsOnWithADecimalComma) {
    const struct {
        double number;
        std::string written;
    } cases[] = {
        {0, "0"},
        {8080, "8080"},
        {10000, std::string("10") + nbsp + "000"},
        {1234567, std::string("1") + nbsp + "234" + nbsp + "567"},
        {0.01, "0,01"},
        {2.5, "2,5"},
        {86400, std::string("86") + nbsp + "400"},
        {-12345, std::string("-12") + nbsp + "345"},
    };
    for (const auto& c : cases) EXPECT_EQ(sistema::grouped(c.number), c.written) << c.number;
    EXPECT_EQ(sistema::grouped(12345), std::string("12") + nbsp + "345");
    EXPECT_EQ(sistema::grouped(std::size_t{9999}), "9999");
}

TEST(SpanishNumbers, FollowAColonInLowerCase) {
    EXPECT_EQ(sistema::after_colon("El nombre tiene más de 30 caracteres"),
              "el nombre tiene más de 30 caracteres");
    // The first character is « and not a letter, so the capital behind it stays.
    EXPECT_EQ(sistema::after_colon("«Ana» ya está"), "«Ana» ya está");
    EXPECT_EQ(sistema::after_colon(""), "");
}

TEST(ClassroomLimit, TakesADecimalCommaOrPointAndSaysItsRangeWithACommaWhenRefused) {
    for (const char* value : {"teclas=0,5", "teclas=0.5"}) {
        cli::Ordenes ordenes;
        EXPECT_EQ(cli::lee_limite(ordenes, value), "") << value;
        EXPECT_DOUBLE_EQ(ordenes.aula.limits.keys_per_second, 0.5) << value;
    }
    cli::Ordenes ordenes;
    // 0,001 is below the minimum of 0,01, and the message quotes the value as typed.
    EXPECT_EQ(cli::lee_limite(ordenes, "teclas=0,001"),
              "el límite «teclas» (por segundo) debe ser un número de 0,01 a 1000, no «0,001»");
    EXPECT_NE(cli::lee_limite(ordenes, "teclas=1,2,3"), "");
}

}  // namespace
