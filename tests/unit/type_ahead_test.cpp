#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_queue.h"
#include "engine_fixture.h"
#include "src/presenta.h"
#include "src/trivel1.h"

namespace {

using console::KeyQueue;
using console::KeyScript;
using std::chrono::milliseconds;

class HeldKey : public engine_test::EngineTest {};

// Enter held on a wrong answer, 30 times a second for 10 s, while each wrong answer takes the 50 ms tone: the
// repeats that cannot be served are dropped, so Down, pressed on release, is served within 15 tones.
TEST_F(HeldKey, BuildsNoBacklogAndTheKeyAfterItIsReadSoon) {
    constexpr int repeats = 300;
    constexpr milliseconds repeat{33};
    const milliseconds release = repeat * repeats;
    KeyScript keys;
    for (int k = 0; k < repeats; ++k) keys.at(repeat * k, KeyScript{}.enter());
    keys.at(release, KeyScript{}.down());
    device.type(keys);

    EXPECT_THROW(mostrar(engine_test::sample_topic.correcta, engine_test::sample_topic.pregunta),
                 console::ScriptEnded);

    EXPECT_EQ(device.most_keys_waiting(), KeyQueue::type_ahead);
    int after_release = 0;
    for (const auto& tone : device.tones()) after_release += tone.start >= release;
    EXPECT_LE(after_release, 15);
    EXPECT_LE(device.now(), release + 15 * milliseconds{50});
    EXPECT_EQ(errores, static_cast<int>(device.tones().size()));
    EXPECT_LT(errores, repeats);
    EXPECT_EQ(engine_test::bar_rows(device.frames().back()), std::vector<int>{12});
}

class TitleTypeAhead : public ::testing::Test {
  protected:
    void SetUp() override { console::attach(device); }
    console::ScriptedDevice device;
};

// c, 2 and 3 typed while the title box unrolls wait for the prompt and the menu, and choose P.Ibérica.
TEST_F(TitleTypeAhead, KeysTypedDuringTheTitleBoxAreAllReadInOrder) {
    KeyScript keys;
    keys.at(milliseconds{600}, KeyScript{}.text("c"));
    keys.at(milliseconds{1500}, KeyScript{}.text("2"));
    keys.at(milliseconds{1700}, KeyScript{}.text("3"));
    keys.escape(3).text("c").escape();
    device.type(keys);

    EXPECT_EQ(trivel1(), 0);

    EXPECT_EQ(device.most_keys_waiting(), 3u);
    const std::string heading = console::cp437_from_utf8(" TEMA :       P.Ibérica ");
    bool heading_shown = false;
    for (const console::CellScreen& frame : device.frames()) {
        heading_shown = heading_shown || engine_test::text_at(frame, 28, 3, 24) == heading;
    }
    EXPECT_TRUE(heading_shown);
    EXPECT_EQ(saltos, 3);
    EXPECT_EQ(device.keys_left(), 0u);
}

}  // namespace
