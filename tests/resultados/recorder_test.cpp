#include "resultados/recorder.h"

#include <gmock/gmock.h>

#include "engine_fixture.h"
#include "src/observador.h"
#include "src/presenta.h"
#include "src/trivel1.h"

namespace engine_test {
namespace {

using console::KeyScript;
using resultados::Event;
using std::chrono::milliseconds;

// The sample topic as a menu's topic, with a label and heading of the built-in bank's shape.
void corre_muestra() { mostrar(sample_topic.correcta, sample_topic.pregunta); }
const tema_elegible fila_muestra[] = {
    {0, " 1.Prehistoria    "_cp.text, " TEMA :     Prehistoria "_cp.text, &sample_topic, corre_muestra}};

// Right at once after 1.5 s; wrong, then right at the second try; skipped.
KeyScript timed_run() {
    // The times are absolute on the device's clock. The second question appears at 1500, so Enter
    // at 4000 comes 2500 ms into it and the right answer at 5000 comes 3500 ms into it; the third
    // appears at 5000 and Escape at 6000 skips it after 1000 ms.
    return KeyScript{}
        .at(milliseconds{1500}, KeyScript{}.down().enter())
        .text("c")
        .at(milliseconds{4000}, KeyScript{}.enter())
        .at(milliseconds{5000}, KeyScript{}.down(2).enter())
        .text("c")
        .at(milliseconds{6000}, KeyScript{}.escape())
        .text("c");
}

class Recording : public EngineTest {
  protected:
    // The recorder is a member of the fixture, so it must stop being the observer before the
    // fixture is destroyed.
    void TearDown() override { pon_observador(nullptr); }
    void play(observador* listener) {
        pon_observador(listener);
        device.type(timed_run());
        lanza_tema(fila_muestra, 0, "1.HISTORIA"_cp.text);
    }
    // Declared before the recorder, whose lambda appends to it, so that it is built first and
    // destroyed last.
    std::vector<Event> events;
    resultados::Recorder recorder{"1.º B", "Ana", [this](Event e) { events.push_back(std::move(e)); },
                                  "clave"};
};

template <typename What>
const What& as(const Event& e) {
    // std::get throws when the event holds another type, so an event out of order fails the test.
    return std::get<What>(e.what);
}

TEST_F(Recording, EveryQuestionAnswerSkipAndResultIsHeardInOrderOnTheConsolesClock) {
    play(&recorder);
    ASSERT_EQ(events.size(), 8u);
    // Numbers start at 1, so events[k] has number k + 1. The shown fields below refer to these
    // numbers: the three questions are events 1, 3 and 6.
    for (std::size_t k = 0; k < events.size(); ++k) {
        EXPECT_EQ(events[k].id, (resultados::EventId{"clave", static_cast<std::int64_t>(k + 1)}));
        EXPECT_EQ(events[k].pupil, "Ana");
        EXPECT_EQ(events[k].class_name, "1.º B");
    }
    const auto& first = as<resultados::QuestionShown>(events[0]);
    EXPECT_EQ(first.category, "HISTORIA");
    EXPECT_EQ(first.topic, "Prehistoria");
    EXPECT_EQ(first.text, "¿Qué planeta está más cerca del Sol? Elija uno de estos cinco planetas.");
    EXPECT_THAT(first.options, ::testing::ElementsAre("Venus", "Mercurio", "Marte", "Júpiter", "Saturno"));
    EXPECT_EQ(first.right, 1);
    EXPECT_EQ(as<resultados::QuestionShown>(events[2]).text, "¿Cuántas patas tiene una araña?");

    struct Try {
        std::size_t event;
        std::int64_t shown;
        int option;
        bool right;
        int attempt;
        std::int64_t millis;
    };
    // Options count from 0: Enter alone picks 0, and two Downs before Enter pick 2. Both tries at
    // the second question are timed from when it appeared, so 3500 includes the first 2500.
    for (const Try& t :
         {Try{1, 1, 1, true, 1, 1500}, Try{3, 3, 0, false, 1, 2500}, Try{4, 3, 2, true, 2, 3500}}) {
        SCOPED_TRACE(t.event);
        const auto& a = as<resultados::Answered>(events[t.event]);
        EXPECT_EQ(a.shown, t.shown);
        EXPECT_EQ(a.option, t.option);
        EXPECT_EQ(a.right, t.right);
        EXPECT_EQ(a.attempt, t.attempt);
        EXPECT_EQ(a.millis, t.millis);
    }
    EXPECT_EQ(as<resultados::Skipped>(events[6]).shown, 6);
    EXPECT_EQ(as<resultados::Skipped>(events[6]).millis, 1000);
    const auto& done = as<resultados::TopicDone>(events[7]);
    EXPECT_EQ(done.errors, 1);
    EXPECT_EQ(done.skips, 1);
    EXPECT_EQ(done.first_try, 1);
    EXPECT_EQ(done.questions, 3);
    EXPECT_EQ(done.topic, "Prehistoria");
    // The topic lasted as long as the console's clock says, not the wall clock the test runs by.
    EXPECT_EQ(events[7].at - done.started, 1500 + 3500 + 1000) << "the three questions' last answer or skip";
}

TEST_F(Recording, ListeningChangesNothingOnTheScreen) {
    play(nullptr);
    // A copy, since the device is replaced by a fresh one before the second run and its frames go
    // with it.
    const std::vector<CellScreen> unheard = device.frames();
    device = WatchingDevice{};
    console::attach(device);
    play(&recorder);
    EXPECT_EQ(device.frames(), unheard);
    EXPECT_EQ(events.size(), 8u);
}

TEST(ScreenTexts, LoseTheirNumberAndPaddingAndComeInUtf8) {
    EXPECT_EQ(resultados::unnumbered(" 4.Resto del mundo"_cp.text), "Resto del mundo");
    EXPECT_EQ(resultados::unnumbered(" 2. Ocho                                "_cp.text), "Ocho");
    EXPECT_EQ(resultados::unnumbered("6.LAS ARTES"_cp.text), "LAS ARTES");
    // Digits with no full stop after them belong to the text, so the year stays.
    EXPECT_EQ(resultados::unnumbered(" 1905 fue su año"_cp.text), "1905 fue su año");
    EXPECT_EQ(resultados::screen_text("   "_cp.text), "");
    // As the exported copy of a built-in question has it, so that both are recorded with one text.
    EXPECT_EQ(resultados::screen_text("  ¿Quién  pintó   las Meninas?  "_cp.text),
              "¿Quién pintó las Meninas?");
    EXPECT_EQ(resultados::unnumbered(" 3.  Edad   Media "_cp.text), "Edad Media");
}

}  // namespace
}  // namespace engine_test
