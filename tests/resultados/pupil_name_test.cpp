/*
 * Runs check_pupil_name over a table of typed names, one parameterized test to a row. A row gives
 * either the name as it must be kept or a null pointer, which asks for a refusal whose message
 * contains the row's reason.
 */
#include "resultados/pupil_name.h"

#include <gtest/gtest.h>

#include "test_helpers.h"

namespace {

using resultados::check_pupil_name;

struct NameCase {
    const char* name;
    std::string typed;
    const char* kept;  // nullptr: refused
    const char* reason = "";
};
using test_helpers::PrintTo;

class PupilName : public ::testing::TestWithParam<NameCase> {};

TEST_P(PupilName, IsTrimmedAndCheckedCharacterByCharacter) {
    const NameCase& c = GetParam();
    const resultados::NameCheck check = check_pupil_name(c.typed);
    EXPECT_EQ(check.ok, c.kept != nullptr);
    // Guarded because comparing a std::string with a null pointer is undefined behaviour.
    if (c.kept != nullptr) {
        EXPECT_EQ(check.name, c.kept);
    }
    EXPECT_NE(check.problem.find(c.reason), std::string::npos) << check.problem;
}

// The name of a row becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores. The limit of 30 counts characters, not bytes: «ñ» and «é» take two bytes
// each in UTF-8, yet that row is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, PupilName,
    ::testing::Values(
        NameCase{"plain", "Ana", "Ana"}, NameCase{"trimmed", "  Luis Pérez ", "Luis Pérez"},
        NameCase{"ordinal", "M.ª José", "M.ª José"}, NameCase{"underscore", "ana_b", nullptr, "(no «_»)"},
        NameCase{"apostrophe_dot_dash", "J. O'Neill-Ruiz", "J. O'Neill-Ruiz"},
        NameCase{"digits", "Alumno 17", "Alumno 17"},
        NameCase{"greek_cyrillic_cjk", "Ελένη Анна 李娜", "Ελένη Анна 李娜"},
        NameCase{"thirty_characters", "aaaaaaaaaaaaaaaaaaaaaaaaaaaañé", "aaaaaaaaaaaaaaaaaaaaaaaaaaaañé"},
        NameCase{"thirty_one", std::string(31, 'a'), nullptr, "más de 30 caracteres"},
        NameCase{"empty", "   ", nullptr, "Escriba un nombre"},
        NameCase{"formula", "=HYPERLINK(1)", nullptr, "(no «=»)"},
        NameCase{"control", "Ana\tLuis", nullptr, "solo puede llevar letras"},
        NameCase{"malformed", "Ana\xC3", nullptr, "UTF-8"}, NameCase{"emoji", "Ana 😀", nullptr, "😀"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

}  // namespace
