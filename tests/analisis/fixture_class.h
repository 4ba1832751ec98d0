#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resultados/events.h"
#include "resultados/shown_question.h"

// A class of twelve pupils and five questions whose figures the tests work out by hand: one everybody gets,
// one whose key is wrong (the best pupils all chose the same other answer), one that tells the pupils
// apart, one that does less, and one nearly nobody gets. Half the pupils saw the options in reverse order,
// some answered again after a wrong first answer, and one saw the first question a second time: none of
// that changes a figure.
namespace analysis_fixture {

struct FixtureQuestion {
    const char* category;
    const char* topic;
    const char* text;
    std::vector<std::string> options;
    int right;
};

inline const FixtureQuestion questions[] = {
    {"Geografía", "Ríos", "¿Cuál es el río más largo de España?", {"Tajo", "Ebro", "Duero"}, 0},
    {"Geografía", "Capitales", "¿Cuál es la capital de Australia?", {"Sídney", "Canberra", "Melbourne"}, 0},
    {"Ciencia", "Planetas", "¿Cuál es el planeta más grande?", {"Júpiter", "Saturno", "Marte"}, 0},
    {"Ciencia", "Planetas", "¿Qué planeta llamamos el planeta rojo?", {"Marte", "Venus", "Mercurio"}, 0},
    {"Historia",
     "Edad Media",
     "¿En qué año fue la batalla de las Navas de Tolosa?",
     {"1212", "1492", "1085", "1031"},
     0},
};

struct FixturePupil {
    const char* name;
    const char* email;  // as Moodle's participants list gives them; Mario's list row has neither
    const char* id_number;
    const char* choices;  // per question, the option first chosen ('0' the first above), '-' a skip
};

// Marks (1 right at the first sight): Ana and Bruno 4 of 5, Carla and Darío 3, Elena to Lola 2, Mario 1.
inline const FixturePupil pupils[] = {
    {"Ana", "ana@colegio.example", "A01", "01000"},     {"Bruno", "bruno@colegio.example", "A02", "01000"},
    {"Carla", "carla@colegio.example", "A03", "01001"}, {"Darío", "dario@colegio.example", "A04", "01001"},
    {"Elena", "elena@colegio.example", "A05", "01012"}, {"Fran", "fran@colegio.example", "A06", "01012"},
    {"Gema", "gema@colegio.example", "A07", "02103"},   {"Hugo", "hugo@colegio.example", "A08", "0011-"},
    {"Irene", "irene@colegio.example", "A09", "0011-"}, {"Jorge", "jorge@colegio.example", "A10", "0012-"},
    {"Lola", "lola@colegio.example", "A11", "0012-"},   {"Mario", "", "=1+1", "02---"},
};

inline constexpr resultados::UnixMillis start = 1'767'000'000'000;

// Each pupil's sights as a store reads them back, in the order they happened.
inline std::vector<resultados::ShownQuestion> shown() {
    std::vector<resultados::ShownQuestion> all;
    for (int p = 0; p < 12; ++p) {
        const FixturePupil& pupil = pupils[p];
        const bool reversed = p % 2 == 1;
        for (int q = 0; q < 5; ++q) {
            const FixtureQuestion& question = questions[q];
            const int count = static_cast<int>(question.options.size());
            const auto as_shown = [&](int option) { return reversed ? count - 1 - option : option; };
            resultados::ShownQuestion s{pupil.name,
                                        question.category,
                                        question.topic,
                                        question.text,
                                        question.options,
                                        as_shown(question.right),
                                        start + 60'000 * q + 1'000 * p,
                                        std::nullopt,
                                        {}};
            if (reversed) s.options.assign(question.options.rbegin(), question.options.rend());
            const char choice = pupil.choices[q];
            if (choice == '-') {
                s.skipped = 4'000;
            } else {
                const int option = choice - '0';
                s.answers.push_back({as_shown(option), option == question.right, 1, 3'000});
                // A wrong first answer is tried again, right: only the first counts.
                if (option != question.right && q >= 2)
                    s.answers.push_back({as_shown(question.right), true, 2, 5'000});
            }
            all.push_back(std::move(s));
        }
    }
    // Mario plays the rivers' topic again, wrong this time: his first sight of the question counts.
    all.push_back({"Mario",
                   questions[0].category,
                   questions[0].topic,
                   questions[0].text,
                   questions[0].options,
                   0,
                   start + 600'000,
                   std::nullopt,
                   {{1, false, 1, 2'000}}});
    return all;
}

// The class as a server and its pupils' quizzes send it to a store: the same sights. Without identities,
// the class came in without Moodle's list.
inline std::vector<resultados::Event> events(const std::string& class_name, bool identities = true) {
    using namespace resultados;
    std::vector<Event> out;
    std::int64_t server = 0;
    out.push_back({{"servidor " + class_name, ++server}, class_name, "", start - 1'000, ClassStarted{}});
    for (const FixturePupil& p : pupils)
        out.push_back({{"servidor " + class_name, ++server},
                       class_name,
                       p.name,
                       start - 500,
                       identities ? Joined{p.email, p.id_number} : Joined{}});
    std::int64_t number = 0;
    std::string source;
    for (const ShownQuestion& s : shown()) {
        if (source != "quiz " + class_name + " " + s.pupil) {
            source = "quiz " + class_name + " " + s.pupil;
            number = 0;
        }
        const std::int64_t at = ++number;
        out.push_back({{source, at},
                       class_name,
                       s.pupil,
                       s.shown,
                       QuestionShown{s.category, s.topic, s.text, s.options, s.right}});
        for (const AnswerRecord& a : s.answers)
            out.push_back({{source, ++number},
                           class_name,
                           s.pupil,
                           s.shown + a.millis,
                           Answered{at, a.option, a.right, a.attempt, a.millis}});
        if (s.skipped)
            out.push_back(
                {{source, ++number}, class_name, s.pupil, s.shown + *s.skipped, Skipped{at, *s.skipped}});
    }
    return out;
}

}  // namespace analysis_fixture
