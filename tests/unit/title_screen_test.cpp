/*
 * Runs titulo() on a device whose clock the test can read exactly, and checks the title box while
 * it unrolls and once complete. The device keeps a screen and a time for each frame, so every step
 * can be examined after titulo() has returned. The box covers columns 26 to 53 and rows 9 to 17.
 */
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "src/presenta.h"

namespace engine_test {
namespace {

using std::chrono::milliseconds;

class TitleScreen : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A black background everywhere makes each cell of the box differ from the blank screen,
        // which the count of 9 * 28 changed cells relies on.
        textbackground(0);
        clrscr();
    }
};

TEST_F(TitleScreen, UnrollsOneLineEveryHalfSecondWithNoPauseAfterTheLast) {
    const CellScreen blank = screen();
    titulo();
    EXPECT_EQ(device.now(), milliseconds{4000});
    ASSERT_EQ(device.frames().size(), 8u);
    // Frame 3, at 1500 ms, ends at row 12 with row 13 untouched. The ninth line comes after the
    // eighth wait, so no frame has it.
    for (int k = 0; k < 8; ++k) {
        const CellScreen& frame = device.frames()[static_cast<std::size_t>(k)];
        EXPECT_EQ(device.frame_times[static_cast<std::size_t>(k)], milliseconds{500 * k});
        EXPECT_TRUE(all_in_attribute(frame, 26, 9 + k, 28, 0x1E)) << k;
        EXPECT_EQ(frame.at(26, 10 + k), blank.at(26, 10 + k)) << k;
    }
    EXPECT_TRUE(all_in_attribute(screen(), 26, 17, 28, 0x1E));
    EXPECT_EQ(screen().attribute(), 0x1E);
}

TEST_F(TitleScreen, IsABlueBoxOfNineLinesWithTextOnlyOnTheTitleAndNoticeRows) {
    const CellScreen blank = screen();
    titulo();
    // Every one of the 9 x 28 cells of the box changes colour, so this count also says nothing else changed.
    EXPECT_EQ(changed_cells(blank, screen()), 9 * 28);
    for (int row = 9; row <= 17; ++row) {
        EXPECT_TRUE(all_in_attribute(screen(), 26, row, 28, 0x1E)) << row;
        if (row != 12 && row != 14) {
            EXPECT_EQ(text_at(screen(), 26, row, 28), std::string(28, ' ')) << row;
        }
    }
    EXPECT_EQ(text_at(screen(), 26, 12, 28), "      TRIVELMANDUSA_1       ");
    EXPECT_EQ(text_at(screen(), 32, 12, 15), "TRIVELMANDUSA_1");
    EXPECT_EQ(text_at(screen(), 26, 14, 28), "  Aprender jugando en casa  ");
}

TEST_F(TitleScreen, KeysTypedMeanwhileWaitForTheContinuePrompt) {
    device.type(console::KeyScript{}.text("xc"));
    titulo();
    EXPECT_EQ(device.keys_left(), 2u);
    continuar();
    EXPECT_EQ(device.keys_left(), 0u);
    ASSERT_EQ(device.seen_by_reads.size(), 2u);
    EXPECT_EQ(text_at(device.seen_by_reads.front(), 26, 12, 28), "      TRIVELMANDUSA_1       ");
    EXPECT_EQ(device.frame_times.back(), milliseconds{4000});
}

}  // namespace
}  // namespace engine_test
