/*
 * Checks the JSON summary that ClassView builds of a class from its pupils' quiz events and from
 * what the store holds. Events go in through joined and record, earlier restores a class after a
 * restart, and json merges the live data with a snapshot of the store. The cases revolve around
 * one question shown with its options in different orders, so a choice has to be matched by its
 * text and counted at one common position. The other concern is that a pupil known both to the
 * view and to the store is counted once.
 */
#include "aula/class_view.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using namespace resultados;

const std::string statement = "¿Cuál es el río más largo de España?";
const std::vector<std::string> bank_order = {"El Tajo", "El Ebro", "El Duero"};

// The key is found by its text, so the options must include El Tajo: for Ebro, Tajo, Duero it is
// 1. The index is worked out before the options are moved away, and being a plain number it
// outlives the move.
QuestionShown shown_as(std::vector<std::string> options) {
    const auto right = std::find(options.begin(), options.end(), "El Tajo") - options.begin();
    return {"Geografía", "Ríos", statement, std::move(options), static_cast<int>(right)};
}

// What a pupil's quiz tells the server, in order, and when (the class's order of questions goes by it).
struct Told {
    std::string pupil;
    std::variant<QuestionShown, Answered, Skipped, TopicDone> what;
    UnixMillis at = 0;
};

// The option is an index in the order this pupil was shown, not in the bank's, so it only makes
// sense next to the shown_as that comes before it.
Told answered(std::string pupil, int option, bool right, int attempt = 1) {
    return {std::move(pupil), Answered{1, option, right, attempt, 900}};
}

// The answers' options index the order given here, as in a live event. The default time, 500, is
// earlier than the 1'000 that the tests give to live questions which meet stored ones.
ShownQuestion stored(std::string pupil, std::vector<std::string> options, std::vector<AnswerRecord> answers,
                     UnixMillis at = 500) {
    QuestionShown q = shown_as(std::move(options));
    return {std::move(pupil), q.category, q.topic, q.text, q.options, q.right, at, {}, std::move(answers)};
}

// Without on_question the category, topic and question stay empty, as for a pupil who has no
// question on screen.
PupilRow pupil(std::string name, int topics, int first_try, int errors, int skips, bool on_question = false) {
    PupilRow row;
    row.name = std::move(name);
    row.topics_done = topics;
    row.first_try = first_try;
    row.errors = errors;
    row.skips = skips;
    if (on_question) {
        row.category = "Geografía";
        row.topic = "Ríos";
        row.question = statement;
    }
    return row;
}

// The class as the store has it, from every server.
ClassSnapshot store_has(std::vector<PupilRow> pupils, std::vector<ShownQuestion> questions) {
    ClassSnapshot snapshot;
    snapshot.pupils = std::move(pupils);
    snapshot.questions = std::move(questions);
    return snapshot;
}

struct Case {
    const char* name;
    std::vector<Told> told;
    std::string questions;  // the JSON of the summary, one row per question
    ClassSnapshot others = {};
    std::vector<std::string> expelled = {};  // after what they told
    std::string pupil_row = {};              // a row expected among the pupils
    // By default the bank knows the question, so its order fixes the positions in the summary. A
    // case that passes an empty order tests a question unknown to the bank.
    OptionOrder order = [] {
        OptionOrder order;
        order.add(statement, bank_order);
        return order;
    }();
};

// The options are in bank order, so the key is 0 and chosen lists the counts for Tajo, Ebro and
// Duero. It counts each try, while first_try counts only pupils right at their first answer.
std::string row(int seen, int first_try, int skipped, const char* chosen) {
    return "{\"categoria\":\"Geografía\",\"tema\":\"Ríos\",\"texto\":\"" + statement +
           "\",\"opciones\":[\"El Tajo\",\"El Ebro\",\"El Duero\"],\"correcta\":0,\"vistas\":" +
           std::to_string(seen) + ",\"primera\":" + std::to_string(first_try) +
           ",\"saltos\":" + std::to_string(skipped) + ",\"elegidas\":[" + chosen + "]}";
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = [] {
        std::vector<Case> c;
        // Ana's index 1 and Luis's index 2 are both El Tajo, so the two choices add up at bank
        // position 0.
        c.push_back({"two pupils shown two orders who chose one text are one choice",
                     {{"Ana", shown_as({"El Ebro", "El Tajo", "El Duero"})},
                      answered("Ana", 1, true),
                      {"Luis", shown_as({"El Duero", "El Ebro", "El Tajo"})},
                      answered("Luis", 2, true)},
                     row(2, 2, 0, "2,0,0")});
        // Index 1 is El Ebro, wrong, and index 2 is El Tajo: one sight, two choices, none right at
        // the first try.
        c.push_back({"a retry counts both tries but not at the first",
                     {{"Ana", shown_as({"El Duero", "El Ebro", "El Tajo"})},
                      answered("Ana", 1, false),
                      answered("Ana", 2, true, 2)},
                     row(1, 0, 0, "1,1,0")});
        c.push_back({"a skip is seen, skipped and chooses nothing",
                     {{"Ana", shown_as({"El Duero", "El Ebro", "El Tajo"})}, {"Ana", Skipped{1, 2'000}}},
                     row(1, 0, 1, "0,0,0")});
        // Ana's live sight, wrong with El Ebro, and Eva's stored one, right with El Tajo, make 2
        // seen and choices of 1,1,0. Adding Ana's stored copy as well would give 3 and 1,2,0.
        c.push_back(
            {"another server's pupils add to this one's, and this one's own are not counted twice",
             {{"Ana", shown_as({"El Ebro", "El Tajo", "El Duero"}), 1'000}, answered("Ana", 0, false)},
             row(2, 1, 0, "1,1,0"),
             store_has({pupil("Eva", 1, 1, 0, 0, true)},
                       {stored("Eva", {"El Duero", "El Tajo", "El Ebro"}, {{1, true, 1, 800}}),
                        stored("Ana", {"El Ebro", "El Tajo", "El Duero"}, {{0, false, 1, 900}})}),
             {},
             "{\"nombre\":\"Eva\",\"conectado\":false,\"expulsado\":false,\"categoria\":\"Geografía\","
             "\"tema\":\"Ríos\",\"pregunta\":\"" +
                 statement + "\",\"temas\":1,\"primera\":1,\"errores\":0,\"saltos\":0}"});
        // Her wrong El Ebro stays counted and her errors stay at 1, but the question she was on is
        // cleared from her row.
        c.push_back(
            {"an expelled pupil keeps what was done, and what the quiz sends as it closes is not taken",
             {{"Ana", shown_as({"El Duero", "El Ebro", "El Tajo"})}, answered("Ana", 1, false)},
             row(1, 0, 0, "0,1,0"),
             {},
             {"Ana"},
             "{\"nombre\":\"Ana\",\"conectado\":false,\"expulsado\":true,\"categoria\":\"\",\"tema\":\"\","
             "\"pregunta\":\"\",\"temas\":0,\"primera\":0,\"errores\":1,\"saltos\":0}"});
        // Ana's order comes first and becomes the summary's, with the key at 1. Luis's index 0 is
        // El Duero, which is position 2 in her order, hence 0,1,1.
        c.push_back({"a question the bank does not hold lists its options as first shown",
                     {{"Ana", shown_as({"El Ebro", "El Tajo", "El Duero"})},
                      answered("Ana", 1, true),
                      {"Luis", shown_as({"El Duero", "El Ebro", "El Tajo"})},
                      answered("Luis", 0, false)},
                     "{\"categoria\":\"Geografía\",\"tema\":\"Ríos\",\"texto\":\"" + statement +
                         "\",\"opciones\":[\"El Ebro\",\"El Tajo\",\"El Duero\"],\"correcta\":1,\"vistas\":2,"
                         "\"primera\":1,\"saltos\":0,\"elegidas\":[0,1,1]}",
                     {},
                     {},
                     {},
                     {}});
        return c;
    }();
    return all;
}

// The questions' summaries, each without its analysis (which the analysis's own tests check).
std::string questions_of(const std::string& json) {
    const std::string marker = "\"preguntas\":[";
    const std::size_t at = json.find(marker), end = json.find("],\"analisis\":");
    // Without both markers the whole JSON is returned, so the comparison fails and shows what was
    // really produced.
    if (at == std::string::npos || end == std::string::npos) return json;
    // The lazy match stops at the nearest nivel_aviso. A greedy one would run on to the last
    // question's and swallow the questions between.
    static const std::regex analysis(",\"facilidad\":.*?\"nivel_aviso\":\\d+");
    return std::regex_replace(json.substr(at + marker.size(), end - at - marker.size()), analysis, "");
}

TEST(ClassView, CountsEachQuestionOnceByTheTextsChosen) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        aula::ClassView view(c.order);
        std::int64_t number = 0;
        for (const Told& t : c.told) {
            // Called before each event, so joining again must keep what the pupil has already
            // done: in the retry case both tries still count.
            view.joined(t.pupil);
            Event event{{t.pupil, ++number}, "4.º A", t.pupil, t.at, {}};
            // Told holds a smaller variant than Event, so the value is assigned through the
            // alternative it holds and not variant to variant.
            std::visit([&](const auto& what) { event.what = what; }, t.what);
            view.record(t.pupil, event);
        }
        for (const std::string& pupil : c.expelled) {
            view.expelled(pupil);
            Event late{{pupil, ++number}, "4.º A", pupil, 0, shown_as(bank_order)};
            view.record(pupil, late);
            // The braces are evaluated from left to right, so number - 1 is the late question
            // recorded just above. Were these two events taken, the question would gain a sight
            // and a right choice.
            view.record(pupil, {{pupil, ++number}, "4.º A", pupil, 0, Answered{number - 1, 0, true, 1, 10}});
        }
        const std::string json = view.json("4.º A", true, "", c.others);
        EXPECT_EQ(questions_of(json), c.questions);
        if (!c.pupil_row.empty()) {
            EXPECT_NE(json.find(c.pupil_row), std::string::npos) << json;
        }
    }
}

TEST(ClassView, APupilBackAfterARestartKeepsTheirRowAndAnswers) {
    OptionOrder order;
    order.add(statement, bank_order);
    aula::ClassView view(order);
    // The earlier rows and sights are loaded before Ana joins, so her return finds a row to
    // continue.
    view.earlier({pupil("Ana", 2, 5, 3, 1, true), pupil("Luis", 1, 1, 0, 0)},
                 {stored("Ana", {"El Duero", "El Ebro", "El Tajo"}, {{2, true, 1, 700}}),
                  stored("Luis", {"El Ebro", "El Duero", "El Tajo"}, {{2, true, 1, 700}})});
    view.joined("Ana");
    // Each field set on its own: g++ -O3 takes an event braced whole here for one read uninitialised.
    Event event;
    event.id = {"Ana", 1};
    event.class_name = "4.º A";
    event.pupil = "Ana";
    event.at = 1'000;
    event.what = shown_as({"El Tajo", "El Ebro", "El Duero"});
    view.record("Ana", event);
    event.id.number = 2;
    event.at = 1'100;
    event.what = Answered{1, 1, false, 1, 100};
    // Index 1 is El Ebro, wrong, so her restored 3 errors become 4 while the topics, first tries
    // and skips stay as they were.
    view.record("Ana", event);
    // Luis has not come back: he is the store's to show, as the class's reading has him.
    const ClassSnapshot store =
        store_has({pupil("Luis", 1, 1, 0, 0)},
                  {stored("Ana", {"El Duero", "El Ebro", "El Tajo"}, {{2, true, 1, 700}}),
                   stored("Luis", {"El Ebro", "El Duero", "El Tajo"}, {{2, true, 1, 700}})});
    const std::string json = view.json("4.º A", true, "", store);
    EXPECT_NE(
        json.find("{\"nombre\":\"Ana\",\"conectado\":true,\"expulsado\":false,\"categoria\":\"Geografía\","
                  "\"tema\":\"Ríos\",\"pregunta\":\"" +
                  statement + "\",\"temas\":2,\"primera\":5,\"errores\":4,\"saltos\":1}"),
        std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"nombre\":\"Luis\",\"conectado\":false"), std::string::npos) << json;
    // The 3 sights are Ana's restored one, her new one and Luis's. The two restored answers are El
    // Tajo and the new one El Ebro, hence 2,1,0. The store repeats both restored sights, and they
    // must not be added again.
    EXPECT_EQ(questions_of(json), row(3, 2, 0, "2,1,0"));
}

}  // namespace
