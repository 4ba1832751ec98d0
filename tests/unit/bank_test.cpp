/*
 * Checks the question bank as data and then by playing it. The Banco tests run once per category
 * and walk its five topics of three questions each, looking at widths, numbering, answers and
 * wording, and playing each topic through a scripted console. BancoEntero counts over all
 * categories at once, and Muestras compares two questions with copies written out here. Those two
 * are exempt from the punctuation rule, so es_muestra and the Muestras values have to name the
 * same questions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/scripted_device.h"
#include "src/banco.h"
#include "test_helpers.h"

namespace {

using test_helpers::PrintTo;
using test_helpers::text_at;

// A category of the bank: its five topics and their runners, in topic order.
struct Categoria {
    // Becomes the suffix of the test names, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    const tema* temas;
    void (*trivel[5])();
};

const Categoria categorias[] = {
    {"historia", temas_historia, {trivel_00, trivel_01, trivel_02, trivel_03, trivel_04}},
    {"geografi", temas_geografi, {trivel_10, trivel_11, trivel_12, trivel_13, trivel_14}},
    {"ciencias", temas_ciencias, {trivel_20, trivel_21, trivel_22, trivel_23, trivel_24}},
    {"humanida", temas_humanida, {trivel_30, trivel_31, trivel_32, trivel_33, trivel_34}},
    {"lenguaje", temas_lenguaje, {trivel_40, trivel_41, trivel_42, trivel_43, trivel_44}},
    {"artes", temas_artes, {trivel_50, trivel_51, trivel_52, trivel_53, trivel_54}},
};

// Joins both lines, so two questions that share the first and differ in the second still count as
// different.
std::string enunciado(const preguntas& p) { return std::string(p.enuncia) + "|" + p.subenuncia; }

// The two questions whose wording is kept exactly as first given, punctuation included.
bool es_muestra(const preguntas& p) {
    // Compares addresses, not wording, so it works only on references into the bank; a copy would
    // never match.
    return &p == &temas_historia[1].pregunta[2] || &p == &temas_geografi[0].pregunta[0];
}

class Banco : public ::testing::TestWithParam<Categoria> {};

TEST_P(Banco, EveryQuestionHasTheWidthsAndNumbersTheScreenReliesOn) {
    for (int t = 0; t < 5; ++t) {
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE("topic " + std::to_string(t) + ", question " + std::to_string(k + 1));
            const preguntas& p = GetParam().temas[t].pregunta[k];
            for (const char* linea : {p.enuncia, p.subenuncia}) {
                // strlen counts bytes, so 42 bytes fill 42 columns only while each character,
                // accented ones included, takes one byte.
                EXPECT_EQ(std::strlen(linea), 42u) << '"' << linea << '"';
                EXPECT_EQ(linea[0], ' ');
            }
            // The second line may be all blanks, as in Universo1, but the first has to say
            // something.
            EXPECT_NE(p.enuncia[1], ' ') << "a question with no statement";
            for (int i = 0; i < 5; ++i) {
                // Stops the test here on a null, since strlen below would read through it.
                ASSERT_NE(p.opciones[i], nullptr) << "option " << i + 1;
                EXPECT_EQ(std::strlen(p.opciones[i]), 40u) << '"' << p.opciones[i] << '"';
                // The option at index 2 has to begin with " 3. ", four characters, with its
                // wording right after.
                EXPECT_EQ(std::string(p.opciones[i], 4), std::string(" ") + char('1' + i) + ". ");
                EXPECT_NE(p.opciones[i][4], ' ') << "option " << i + 1 << " has no wording";
            }
            // Counts from 0, so a 2 means the option shown as 3.
            const int exacto = GetParam().temas[t].correcta[k].exacto;
            EXPECT_GE(exacto, 0);
            EXPECT_LE(exacto, 4);
        }
    }
}

TEST_P(Banco, TheThreeQuestionsOfATopicDiffer) {
    for (int t = 0; t < 5; ++t) {
        SCOPED_TRACE("topic " + std::to_string(t));
        const preguntas* p = GetParam().temas[t].pregunta;
        EXPECT_NE(enunciado(p[0]), enunciado(p[1]));
        EXPECT_NE(enunciado(p[0]), enunciado(p[2]));
        EXPECT_NE(enunciado(p[1]), enunciado(p[2]));
    }
}

// The runner must hand its own topic to the topic run: after three skips and the closing 'c' it has
// shown that topic's first statement on row 5 and returned.
TEST_P(Banco, EachRunnerAsksItsOwnTopic) {
    for (int t = 0; t < 5; ++t) {
        SCOPED_TRACE("topic " + std::to_string(t));
        console::ScriptedDevice device(console::KeyScript{}.escape(3).text("c"));
        console::attach(device);
        ASSERT_NO_THROW(GetParam().trivel[t]());
        EXPECT_EQ(device.keys_left(), 0u);
        ASSERT_FALSE(device.frames().empty());
        // The first frame has to show the topic's first question, so a runner tied to another
        // topic is caught by its statement.
        EXPECT_EQ(text_at(device.frames().front(), 19, 5, 42), GetParam().temas[t].pregunta[0].enuncia);
    }
}

// The two sample questions keep their original punctuation; every other statement follows the RAE.
TEST_P(Banco, NoStatementHasASpaceBeforeTheQuestionMarkOrEndsInAColon) {
    for (int t = 0; t < 5; ++t) {
        for (int k = 0; k < 3; ++k) {
            const preguntas& p = GetParam().temas[t].pregunta[k];
            if (es_muestra(p)) continue;
            SCOPED_TRACE("topic " + std::to_string(t) + ", question " + std::to_string(k + 1));
            for (const char* linea : {p.enuncia, p.subenuncia}) {
                const std::string texto(linea);
                EXPECT_EQ(texto.find(" ?"), std::string::npos) << '"' << linea << '"';
                // Lines are padded with blanks, so the ending is looked for after trimming. On an
                // all-blank line find_last_not_of gives npos, adding 1 wraps to 0, and the empty
                // result passes.
                const std::string recortado = texto.substr(0, texto.find_last_not_of(' ') + 1);
                EXPECT_FALSE(recortado.ends_with(':')) << '"' << linea << '"';
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Categorias, Banco, ::testing::ValuesIn(categorias),
                         [](const auto& info) { return std::string(info.param.name); });

// A correct option in a fixed place would be learnt instead of the answer: every position takes its share.
TEST(BancoEntero, EveryPositionIsTheCorrectOneFor18OfThe90Questions) {
    int veces[5] = {};
    int total = 0;
    for (const Categoria& c : categorias) {
        for (int t = 0; t < 5; ++t) {
            for (const correctas& r : c.temas[t].correcta) {
                // The range check keeps a bad answer from indexing outside the array; it still
                // enters the total, so it shows as a position short of 18.
                if (r.exacto >= 0 && r.exacto <= 4) ++veces[r.exacto];
                ++total;
            }
        }
    }
    // Six categories of five topics with three answers each make 90, and an even share among five
    // positions is 18.
    EXPECT_EQ(total, 90);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(veces[i], 18) << "position " << i + 1;
}

struct Muestra {
    const char* name;
    const tema* tema_de;
    // Index from 0 within the topic: EdadAntigua3 has 2 here.
    int k;
    const char* enuncia;
    const char* subenuncia;
    const char* opciones[5];
    int exacto;
};

class Muestras : public ::testing::TestWithParam<Muestra> {};

TEST_P(Muestras, AreInTheBankExactlyAsGiven) {
    const Muestra& m = GetParam();
    const preguntas& p = m.tema_de->pregunta[m.k];
    // Compares the characters; EXPECT_EQ on these pointers would compare addresses.
    EXPECT_STREQ(p.enuncia, m.enuncia);
    EXPECT_STREQ(p.subenuncia, m.subenuncia);
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(p.opciones[i], m.opciones[i]) << "option " << i + 1;
    EXPECT_EQ(m.tema_de->correcta[m.k].exacto, m.exacto);
}

INSTANTIATE_TEST_SUITE_P(
    DelBanco, Muestras,
    ::testing::Values(
        Muestra{"EdadAntigua3",
                &temas_historia[1],
                2,
                " ¿Cuál o cuáles  de estas asociaciones    "_cp,
                " es o son verdaderas ? :                  "_cp,
                {" 1. Mesopotamia-Escritura cuneiforme    "_cp, " 2. Egipto-Escritura jeroglífica        "_cp,
                 " 3. Grecia-Escritura lineal             "_cp, " 4. Mesopotamia-Escritura jeroglífica   "_cp,
                 " 5. Son ciertas la 1, la 2 y la 3       "_cp},
                4},
        Muestra{"Universo1",
                &temas_geografi[0],
                0,
                " Las estaciones del año son debidas a :   "_cp,
                "                                          ",
                {" 1. La rotación del Sol                 "_cp, " 2. Inclinación de la Luna              "_cp,
                 " 3. Traslación de la Tierra             "_cp, " 4. Movimiento de la atmósfera          "_cp,
                 " 5. Calendario lunar                    "_cp},
                2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
