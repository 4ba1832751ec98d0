#include "console/key_queue.h"

#include <gtest/gtest.h>

namespace {

// Keys come out in the order they went in, while the ring wraps round and while it grows with keys waiting.
TEST(KeyQueue, KeepsTheOrderThroughWrappingAndGrowing) {
    console::KeyQueue keys;
    int next_in = 0;
    int next_out = 0;
    for (const int burst : {3, 200, 250, 700, 5, 1000}) {
        for (int i = 0; i < burst; ++i) keys.push_back(static_cast<std::uint8_t>(next_in++));
        for (int i = 0; i < burst - 1; ++i) {
            ASSERT_EQ(keys.front(), static_cast<std::uint8_t>(next_out++)) << "burst " << burst;
            keys.pop_front();
        }
    }
    EXPECT_EQ(keys.size(), 6u);
    while (!keys.empty()) {
        EXPECT_EQ(keys.front(), static_cast<std::uint8_t>(next_out++));
        keys.pop_front();
    }
}

}  // namespace
