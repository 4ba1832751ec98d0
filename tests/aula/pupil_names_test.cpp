/*
 * Checks how the Roll of a class compares pupils' names: by how they look, so that case, accents,
 * spacing and letters borrowed from another alphabet make no new pupil. Some tests use an open
 * class and others a list, which also fixes the recorded spelling and gives hints for near misses.
 * The last reads a list from a file and expects a clash to be reported.
 */
#include "aula/pupil_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using aula::NameList;
using aula::Roll;

// Fills the list by hand, without the check for look-alikes that read_name_list makes, so the
// names given must all look different.
NameList listed(std::initializer_list<const char*> names) {
    NameList list;
    for (const char* name : names) {
        list.names.emplace_back(name);
        list.by_folded.emplace(aula::folded_name(name), name);
    }
    return list;
}

TEST(PupilNames, NamesThatLookAlikeAreOneNameInTheClass) {
    struct Case {
        const char* first;
        const char* second;
    };
    const Case same[] = {
        {"Ana", "\u0410na"},  // A in Cyrillic
        {"Ana", "ANA"},
        {"José Pérez", "jose  perez"},
        {"Paco", "\u0420\u0430\u0441\u043e"},  // all four in Cyrillic
        {"Strauß", "Strauss"},
    };
    for (const Case& c : same) {
        // A new Roll for each pair, so that the only name the second can clash with is the first,
        // still in the class.
        Roll roll;
        ASSERT_EQ(roll.admit(c.first).refusal, "") << c.first;
        EXPECT_EQ(roll.admit(c.second).refusal, aula::name_taken) << c.second;
    }
    const Case different[] = {{"Ana", "Ane"}, {"Ольга", "Олег"}, {"李小龙", "李小虎"}, {"Zoë", "Zoe 2"}};
    for (const Case& c : different) {
        Roll roll;
        ASSERT_EQ(roll.admit(c.first).refusal, "") << c.first;
        EXPECT_EQ(roll.admit(c.second).refusal, "") << c.second;
    }
}

TEST(PupilNames, ANameThatComesBackIsRecordedInItsFirstSpelling) {
    Roll roll;
    ASSERT_EQ(roll.admit("Bea").name, "Bea");
    // Without this the name would still be taken and the next admission refused.
    roll.leave("Bea");
    const Roll::Admission again = roll.admit("\u0412ЕА");  // B and E in Cyrillic
    EXPECT_EQ(again.refusal, "");
    EXPECT_EQ(again.name, "Bea") << "one pupil, one row";
    roll.expel("Bea");
    // The expulsion holds for the look of the name, so another spelling does not get back in.
    EXPECT_EQ(roll.admit("bea").refusal, aula::name_expelled);
}

TEST(PupilNames, TheListMatchesByLookAndHintsOnlyAtCloseNames) {
    Roll roll(listed({"María José Núñez", "Ana", "Ane", "Anu", "Ano", "Strauß", "Luis Ruiz"}));
    const Roll::Admission cyrillic = roll.admit("\u0410na");
    EXPECT_EQ(cyrillic.refusal, "");
    EXPECT_EQ(cyrillic.name, "Ana") << "recorded as the list spells it";
    EXPECT_EQ(roll.admit("STRAUSS").name, "Strauß");
    struct Case {
        const char* typed;
        std::string refusal;
    };
    const std::string not_listed(aula::name_not_listed);
    const Case cases[] = {
        {"Maria Jose Nunz", not_listed + ". ¿Es «María José Núñez»?"},
        {"Mari José Núñes", not_listed + ". ¿Es «María José Núñez»?"},
        {"Anx", not_listed + ". ¿Es «Ana», «Ane» o «Anu»?"},  // four as close: the list's first three
        {"Lui Rui", not_listed + ". ¿Es «Luis Ruiz»?"},
        {"Lu Ru", not_listed},  // three letters away
        {"Pedro", not_listed},
    };
    // Two letters amiss still bring a hint: «Lui Rui» lacks two and gets one, «Lu Ru» lacks more
    // and gets none. Ana is offered for «Anx» although she is already in the class.
    for (const Case& c : cases) EXPECT_EQ(roll.admit(c.typed).refusal, c.refusal) << c.typed;
}

TEST(PupilNames, AListWithTwoNamesThatLookAlikeIsRefused) {
    // The process number keeps test runs at the same time from sharing a file.
    const std::string path = "lista_parecidos_" + std::to_string(::getpid()) + ".txt";
    std::ofstream(path) << "Ana\nLuis\n\u0410na\n";
    const aula::NameListFile read = aula::read_name_list(path);
    // The line given is that of the second name, and both spellings are quoted because they look
    // the same on screen.
    EXPECT_EQ(read.problem, "la lista de alumnos «" + path +
                                "» tiene en la línea 3 un nombre que es el mismo que «Ana»: «\u0410na»");
    std::remove(path.c_str());
}

}  // namespace
