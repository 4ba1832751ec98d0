/*
 * Checks how a participants file exported from Moodle is recognised, read and used as the class
 * list. The first tests pass text straight to read_participants. The last one writes a file, reads
 * it with read_name_list and admits a pupil through a Roll, to see that the e-mail address is
 * still tied to the name.
 */
#include "aula/participants.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <fstream>

#include "aula/pupil_names.h"

namespace {

using aula::Participant;
using aula::read_participants;

// Joins each person's fields with bars, so an empty field still shows, and adds the line where the
// record starts.
std::vector<std::string> people(const aula::Participants& read) {
    std::vector<std::string> out;
    for (const Participant& p : read.people)
        out.push_back(p.name + "|" + p.email + "|" + p.id_number + "|" + std::to_string(p.line));
    return out;
}

TEST(MoodleParticipants, ReadsEitherLanguagesHeaderEitherSeparatorAndQuotedFields) {
    struct Case {
        const char* what;
        const char* file;
        std::vector<std::string> people;
    };
    const Case cases[] = {
        {"Moodle in Spanish, commas, a column it does not use",
         "Nombre,Apellido(s),Número de ID,Dirección de correo,Grupos\n"
         "José,Pérez Gil,A01,jose@colegio.example,2B\r\n"
         "Ana,García,,ana@colegio.example,2B\n",
         {"José Pérez Gil|jose@colegio.example|A01|2", "Ana García|ana@colegio.example||3"}},
        {"in English, semicolons, the columns in another order, quotes with the separator, a quote and a "
         "line",
         "Email address;Surname;First name;ID number;Groups\n"
         "\"eva;1@colegio.example\";\"O'Brien \"\"Evi\"\"\";Eva;B7;\"2B\n3A\"\n"
         "leo@colegio.example;Ruiz;Leo;;\n",
         {"Eva O'Brien \"Evi\"|eva;1@colegio.example|B7|2", "Leo Ruiz|leo@colegio.example||4"}},
        {"no identifier column, blank rows passed over",
         "First name,Last name\n\nLuis,Sanz\n,\n",
         {"Luis Sanz|||3"}},
    };
    for (const Case& c : cases) {
        const aula::Participants read = read_participants(c.file);
        EXPECT_TRUE(read.recognised) << c.what;
        EXPECT_EQ(read.problem, "") << c.what;
        EXPECT_EQ(people(read), c.people) << c.what;
    }
}

TEST(MoodleParticipants, TellsAListOfNamesFromMoodlesAndABrokenFileFromBoth) {
    // The header needs both name columns in its first line: «Nombre» alone, or the two on separate
    // lines, is read as pupils' names.
    for (const char* names : {"Ana García\nLuis\n", "Nombre\nAna\n", "Apellidos\nNombre\n"})
        EXPECT_FALSE(read_participants(names).recognised) << names << ": a list of names";
    const aula::Participants open = read_participants("Nombre,Apellido(s)\nAna,García\nEva,\"Sanz\n");
    EXPECT_EQ(open.problem, "tiene en la línea 3 unas comillas sin cerrar");
    const aula::Participants control =
        read_participants("Nombre,Apellido(s),Dirección de correo\nAna,Gil,a\tb\n");
    EXPECT_EQ(control.problem, "tiene en la línea 2 una dirección de correo o un número de ID que no vale");
}

TEST(MoodleParticipants, AreTheClassListWithHowMoodleKnowsEachPupil) {
    // An array and not a pointer to a literal, because mkstemp writes the final name into it.
    char path[] = "/tmp/participantes-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The unnamed stream closes at the end of the statement, so the text is on disk before it is
    // read. The first three bytes are a UTF-8 byte order mark, which must not become part of
    // «Nombre».
    std::ofstream(path)
        << "\xEF\xBB\xBFNombre;Apellido(s);Dirección de correo\nJosé;Pérez;jose@colegio.example\n"
           "Ana;García;\n";
    const aula::NameListFile read = aula::read_name_list(path);
    EXPECT_EQ(read.problem, "");
    EXPECT_THAT(read.list.names, ::testing::ElementsAre("José Pérez", "Ana García"));
    aula::Roll roll(read.list);
    // Typed without accents and with two spaces, it still finds the listed name, and identity_of
    // is then asked with that listed spelling.
    const aula::Roll::Admission jose = roll.admit("jose  PEREZ");
    EXPECT_EQ(jose.name, "José Pérez");
    EXPECT_EQ(roll.identity_of(jose.name).email, "jose@colegio.example");
    EXPECT_EQ(roll.identity_of("Ana García").email, "");
    // Opening the file again empties it first. The two columns are each short enough; it is the
    // joined name that is too long.
    std::ofstream(path) << "Nombre,Apellido(s)\nUn nombre mucho más largo que,treinta letras\n";
    EXPECT_THAT(aula::read_name_list(path).problem,
                ::testing::HasSubstr("tiene en la línea 2 un nombre que no vale"));
    unlink(path);
}

}  // namespace
