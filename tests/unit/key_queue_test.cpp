/*
 * Exercises the queue between the keyboard and its reader, which stores bytes but counts and drops
 * whole keys. A 0 opens a key of two bytes, and a click brings two more for its cell, which are
 * not read as bytes but through last_click. size and empty leave out a key that has not fully
 * arrived, so the reader never sees half of one. When the queue is full, the oldest unread key
 * makes way for the new one.
 */
#include "console/key_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using console::KeyQueue;
using Bytes = std::vector<int>;

// Reads byte by byte, so a cursor key gives two entries, 0 and its scan code.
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
        // The values run from 1 to 250 and start again; 0 is avoided because it would open a
        // two-byte key.
        for (int i = 0; i < count; ++i) keys.push_back(static_cast<std::uint8_t>(1 + next_in++ % 250));
    };
    push_some(5);
    for (int round = 0; round < 40; ++round) {
        // Five keys stay behind while nine go in and out, so the queue peaks at 14 and drops
        // nothing.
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
    // The arrow and the letters c to q make 16 keys in 17 bytes. Dropping the arrow must remove
    // both of its bytes, which leaves the same letters as the case before.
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
    // The reader now holds the 0 and will take the next byte for its scan code. If 72 were
    // dropped, a letter would be read in its place.
    keys.pop_front();
    Bytes more;
    for (int k = 1; k <= 20; ++k) more.push_back(k + 'a');
    push(keys, more);
    EXPECT_EQ(keys.size(), KeyQueue::type_ahead);
    Bytes expected{72};
    // Of the 20 letters the first five are dropped; the 72 is kept besides the fifteen that stay.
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
    // The 0 is stored but hidden until its scan code arrives.
    EXPECT_TRUE(keys.empty());
    keys.push_back(80);
    EXPECT_EQ(drain(keys), (Bytes{0, 80}));
}

TEST(KeyQueue, AClickIsReadAsOneKeyAndKeepsItsCell) {
    KeyQueue keys;
    push(keys, {0, 127, 12, 7});
    push(keys, {0, 127});
    EXPECT_EQ(keys.size(), 1u) << "the second click has not its cell yet";
    push(keys, {40, 20, 'c'});
    EXPECT_EQ(keys.size(), 3u);
    // Two pops take the 0 and 127 of the first click, and its cell passes to last_click, where it
    // stays until another click is read.
    keys.pop_front();
    keys.pop_front();
    EXPECT_EQ(keys.last_click(), (console::ClickedCell{12, 7}));
    EXPECT_EQ(drain(keys), (Bytes{0, 127, 'c'}));
    EXPECT_EQ(keys.last_click(), (console::ClickedCell{40, 20}));
}

}  // namespace
