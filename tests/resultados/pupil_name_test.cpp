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
        NameCase{"malformed", "Ana\xC3", nullptr, "caracteres no válidos"},
        NameCase{"emoji", "Ana 😀", nullptr, "😀"},
        // Every language's names, as they are written.
        NameCase{"diaeresis", "Zoë", "Zoë"}, NameCase{"tilde", "Núñez", "Núñez"},
        NameCase{"apostrophe", "O'Brien", "O'Brien"}, NameCase{"hyphen", "Jean-Luc", "Jean-Luc"},
        NameCase{"chinese", "李小龙", "李小龙"}, NameCase{"russian", "Ольга", "Ольга"},
        NameCase{"arabic", "محمد", "محمد"}, NameCase{"arabic_vowelled", "مُحَمَّد", "مُحَمَّد"},
        NameCase{"hindi", "अनीता", "अनीता"}, NameCase{"thai", "สมชาย กี่", "สมชาย กี่"},
        NameCase{"vietnamese", "Nguyễn", "Nguyễn"}, NameCase{"hebrew_and_latin", "דוד Levi", "דוד Levi"},
        // One spelling however it was typed: an accent typed after its letter is composed with it.
        NameCase{"decomposed", "Jose\u0301", "José"},
        NameCase{"two_accents", "q\u0301\u0323", "q\u0323\u0301"},
        // What hides or poses.
        NameCase{"hangul_filler", "\u3164", nullptr, "no se ve (U+3164)"},
        NameCase{"two_fillers", "\u3164\u3164", nullptr, "no se ve (U+3164)"},
        NameCase{"halfwidth_filler", "Ana\uFFA0", nullptr, "no se ve (U+FFA0)"},
        NameCase{"zero_width_space", "Ana\u200BLuis", nullptr, "no se ve (U+200B)"},
        NameCase{"right_to_left_mark", "\u200FAna", nullptr, "no se ve (U+200F)"},
        NameCase{"marks_only", "\u0301\u0302", nullptr, "no va sobre ninguna letra"},
        NameCase{"mark_after_space", "Ana \u0301", nullptr, "no va sobre ninguna letra"},
        NameCase{"three_accents", "q\u0301\u0323\u0302", nullptr, "más de dos acentos"},
        NameCase{"twenty_nine_accents",
                 [] {
                     std::string name = "a";
                     for (int i = 0; i < 29; ++i) name += "\u0301";
                     return name;
                 }(),
                 nullptr, "más de dos acentos"},
        NameCase{"signs_only", ". - '", nullptr, "al menos una letra o una cifra"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

}  // namespace
