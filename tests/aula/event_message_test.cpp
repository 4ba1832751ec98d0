/*
 * Checks that EventReader accepts a pupil's events only in an order and with contents the quiz
 * could have produced. The helpers encode events with event_message, and the tests feed those
 * messages to a reader that remembers the last event number, the question on screen and its tries.
 * A refusal comes back as a problem text with no event, and must leave that memory unchanged.
 */
#include "aula/event_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace resultados;

// The result is dereferenced unchecked, so pass only events that event_message can encode. The
// 10'000 is the time the event itself carries, from which a reader works out how long ago things
// happened.
std::string message(std::int64_t number, decltype(Event::what) what) {
    return *aula::event_message({{"", number}, "", "", 10'000, std::move(what)});
}

// Option 1, «Marte», is the right one, and the cases below rely on that and on there being three
// options.
std::string question(std::int64_t number, std::string text = "¿El planeta rojo?") {
    return message(number,
                   QuestionShown{"Ciencia", "Planetas", std::move(text), {"Venus", "Marte", "Júpiter"}, 1});
}

// Here shown is the number of the event that showed the question, not the question's place in a
// topic.
std::string answer(std::int64_t number, std::int64_t shown, int option, bool right, int attempt) {
    return message(number, Answered{shown, option, right, attempt, 1'500});
}

struct Case {
    const char* name;
    std::vector<std::string> before;  // read first, each taken
    std::string last;
    std::string problem;  // empty: the last is taken too
};

TEST(EventReader, TakesWhatTheQuizCanHaveShownAndNothingElse) {
    const std::string shown = question(1);
    std::string bad_text = question(1, "¿Marte?");
    // The sign ¿ takes two bytes, so this overwrites the M with a byte UTF-8 never uses. The
    // length stays the same, so only the encoding is at fault.
    bad_text[bad_text.find("¿Marte?") + 2] = '\xFF';
    const Case cases[] = {
        {"a question, a wrong try, a right one, the topic's end, in order",
         {question(1), answer(2, 1, 0, false, 1), answer(3, 1, 1, true, 2)},
         message(4, TopicDone{"Ciencia", "Planetas", 1, 0, 0, 1, 0}),
         ""},
        {"a skip of the question on screen", {question(1)}, message(2, Skipped{1, 3'000}), ""},
        {"an event out of order", {question(1)}, answer(3, 1, 1, true, 1), "suceso fuera de orden"},
        {"an event sent twice",
         {question(1), answer(2, 1, 1, true, 1)},
         answer(2, 1, 1, true, 1),
         "suceso fuera de orden"},
        {"an answer to a question not on screen",
         {question(1)},
         answer(2, 7, 1, true, 1),
         "respuesta a una pregunta que no está en pantalla"},
        {"an answer after the right one",
         {question(1), answer(2, 1, 1, true, 1)},
         answer(3, 1, 0, false, 2),
         "respuesta a una pregunta que no está en pantalla"},
        {"an answer before any question",
         {},
         answer(1, 0, 1, true, 1),
         "respuesta a una pregunta que no está en pantalla"},
        {"a wrong option said to be right",
         {question(1)},
         answer(2, 1, 0, true, 1),
         "respuesta que la pregunta no admite"},
        {"the right option said to be wrong",
         {question(1)},
         answer(2, 1, 1, false, 1),
         "respuesta que la pregunta no admite"},
        {"a try number skipped",
         {question(1), answer(2, 1, 0, false, 1)},
         answer(3, 1, 1, true, 3),
         "respuesta que la pregunta no admite"},
        {"an option the question has not",
         {question(1)},
         answer(2, 1, 3, false, 1),
         "respuesta que la pregunta no admite"},
        {"a question cut short", {}, shown.substr(0, shown.size() - 3), "suceso mal formado"},
        {"an answer cut short", {question(1)}, answer(2, 1, 1, true, 1).substr(0, 8), "suceso mal formado"},
        {"bytes after the event", {question(1)}, answer(2, 1, 1, true, 1) + "x", "suceso mal formado"},
        {"a text that is not UTF-8", {}, bad_text, "suceso mal formado"},
        {"a message that is no event", {}, "\x02hola", "no es un suceso"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each case, since event numbers start at 1 in each. A failure among the
        // earlier messages ends the test, as the last one would then be read in the wrong state.
        aula::EventReader reader;
        for (const std::string& m : c.before) ASSERT_EQ(reader.read(m, 10'000).problem, "");
        const aula::EventReader::Read read = reader.read(c.last, 10'000);
        EXPECT_EQ(read.problem, c.problem);
        EXPECT_EQ(read.event.has_value(), c.problem.empty());
    }
}

TEST(EventReader, ARefusedEventLeavesTheReaderWhereItWas) {
    aula::EventReader reader;
    ASSERT_EQ(reader.read(question(1), 10'000).problem, "");
    // This has the next number, 2, but says a wrong option is right. Had the refusal used up that
    // number or that first try, the corrected answer below would be refused too.
    EXPECT_NE(reader.read(answer(2, 1, 0, true, 1), 10'000).problem, "");
    const aula::EventReader::Read read = reader.read(answer(2, 1, 1, true, 1), 10'000);
    ASSERT_TRUE(read.event);
    const auto* a = std::get_if<Answered>(&read.event->what);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->option, 1);
    EXPECT_EQ(a->millis, 1'500);
}

TEST(EventReader, ATopicsTimesCountBackFromWhenItCame) {
    aula::EventReader reader;
    // The topic started at 4'000 and the event is stamped 10'000, so it took 6'000. Arriving at
    // 25'000, it must have started at 19'000 by the receiver's clock, whatever the sender's clock
    // says.
    const std::string done = message(1, TopicDone{"Ciencia", "Planetas", 0, 0, 0, 0, 4'000});
    const aula::EventReader::Read read = reader.read(done, 25'000);
    ASSERT_TRUE(read.event);
    EXPECT_EQ(std::get<TopicDone>(read.event->what).started, 19'000);
}

}  // namespace
