#include "console/key_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "presenta.h"
#include "trivel1.h"

namespace {

using console::KeyQueue;
using console::KeyScript;
using Bytes = std::vector<int>;
using std::chrono::milliseconds;

Bytes drain(KeyQueue& keys) {
    Bytes bytes;
    while (!keys.empty()) {
        bytes.push_back(keys.front());
        keys.pop_front();
    }
    return bytes;
}

void push(KeyQueue& keys, const Bytes& bytes) {
    for (const int byte : bytes) keys.push_back(static_cast<std::uint8_t>(byte));
}

TEST(KeyQueue, KeepsTheOrderWhileTheRingWrapsRound) {
    KeyQueue keys;
    int next_in = 0;
    int next_out = 0;
    const auto push_some = [&](int count) {
        for (int i = 0; i < count; ++i) keys.push_back(static_cast<std::uint8_t>(1 + next_in++ % 250));
    };
    push_some(5);
    for (int round = 0; round < 40; ++round) {
        push_some(9);
        for (int i = 0; i < 9; ++i) {
            ASSERT_EQ(keys.front(), 1 + next_out++ % 250) << round;
            keys.pop_front();
        }
    }
    EXPECT_EQ(keys.size(), 5u);
}

// A full queue drops its oldest key for a new one, and a two-byte key goes or stays whole.
TEST(KeyQueue, HoldsFifteenKeysAndDropsTheOldestWhole) {
    struct Case {
        const char* name;
        Bytes in;
        Bytes out;
    };
    Bytes sixteen;
    for (int k = 1; k <= 16; ++k) sixteen.push_back(k + 'a');
    Bytes all_but_first(sixteen.begin() + 1, sixteen.end());
    Bytes arrow_first{0, 72};
    for (int k = 2; k <= 16; ++k) arrow_first.push_back(k + 'a');
    Bytes arrows;
    for (int k = 0; k < 40; ++k) arrows.insert(arrows.end(), {0, 80});
    const Case cases[] = {
        {"a short burst", {'c', '1', 0, 80, 13}, {'c', '1', 0, 80, 13}},
        {"the sixteenth key", sixteen, all_but_first},
        {"a cursor key first", arrow_first, all_but_first},
        {"cursor keys only", arrows, Bytes(arrows.begin(), arrows.begin() + 30)},
    };
    for (const Case& c : cases) {
        KeyQueue keys;
        push(keys, c.in);
        EXPECT_LE(keys.size(), KeyQueue::type_ahead) << c.name;
        EXPECT_EQ(drain(keys), c.out) << c.name;
    }
}

TEST(KeyQueue, AKeyHalfReadIsNeverDroppedNorSplit) {
    KeyQueue keys;
    push(keys, {0, 72});
    EXPECT_EQ(keys.front(), 0);
    keys.pop_front();
    Bytes more;
    for (int k = 1; k <= 20; ++k) more.push_back(k + 'a');
    push(keys, more);
    EXPECT_EQ(keys.size(), KeyQueue::type_ahead);
    Bytes expected{72};
    expected.insert(expected.end(), more.end() - 15, more.end());
    EXPECT_EQ(drain(keys), expected);
}

// The 0 of a key whose scan code has not come yet cannot be read: the reader waits for the whole key.
TEST(KeyQueue, AKeyIsReadOnlyOnceItsScanCodeHasCome) {
    KeyQueue keys;
    keys.push_back('c');
    keys.push_back(0);
    EXPECT_EQ(keys.size(), 1u);
    keys.pop_front();
    EXPECT_TRUE(keys.empty());
    keys.push_back(80);
    EXPECT_EQ(drain(keys), (Bytes{0, 80}));
}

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
