/*
 * Checks the messages that carry the quiz to a page and the keys that come back. The protocol
 * tests encode frames and feed them to a `PageScreen`, which must end up with the same cells, and
 * try which key messages are valid. The device tests put a `PageDevice` on one end of a socket
 * pair and act as the page on the other: they press keys, drain what was sent and compare it byte
 * by byte. Since draining empties the queue, many tests first take the greeting away.
 */
#include "console/page_device.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "aula/page_screen.h"
#include "console/cp437.h"
#include "console/page_protocol.h"

namespace {

using console::CellScreen;
using namespace console::literals;
namespace page = console::page;

// A cells message is one kind byte, then runs made of a four-byte head and one byte a cell; the
// last byte of the head is the length. The message must hold whole runs and nothing after them.
int run_count(const std::string& message) {
    int runs = 0;
    for (std::size_t at = 1; at < message.size(); at += 4 + static_cast<std::uint8_t>(message[at + 3]))
        ++runs;
    return runs;
}

TEST(PageProtocol, FirstFrameCarriesEveryCellAndLaterOnesOnlyTheChangedRuns) {
    CellScreen screen;
    screen.set_attribute(0x1E);
    screen.move_cursor(10, 9);
    screen.write(" Historia "_cp);
    std::string first;
    page::append_cells(nullptr, screen, first);
    PageScreen shown;
    ASSERT_TRUE(shown.apply(first));
    EXPECT_EQ(shown.cells(), screen.cells());

    struct Change {
        const char* what;
        void (*edit)(CellScreen&);
        int runs;
    };
    const Change changes[] = {
        {"nothing", [](CellScreen&) {}, 0},
        {"one word, one colour", [](CellScreen& s) { s.move_cursor(3, 2), s.write("Menú"_cp); }, 1},
        {"two colours side by side",
         [](CellScreen& s) {
             // A run has one colour, so four neighbouring cells in two colours make two runs.
             s.move_cursor(1, 25), s.write("ab"_cp), s.set_attribute(0x70), s.write("cd"_cp);
         },
         2},
        {"same text, new colour: the bar moved",
         [](CellScreen& s) {
             // Puts the same characters back in a new colour: ten cells on one row, so one run
             // although no letter changes.
             for (int column = 11; column <= 20; ++column) {
                 s.move_cursor(column, 9);
                 s.set_attribute(0x70);
                 s.put(s.at(column, 9).character);
             }
         },
         1},
        {"two rows", [](CellScreen& s) { s.move_cursor(80, 1), s.write("xy"_cp); }, 2},
    };
    for (const Change& change : changes) {
        CellScreen next = screen;
        change.edit(next);
        std::string message;
        page::append_cells(&screen, next, message);
        if (change.runs == 0) {
            EXPECT_TRUE(message.empty()) << change.what;
            continue;
        }
        // A copy of the page as it was after the first frame, so that no change builds on the one
        // before.
        PageScreen after = shown;
        ASSERT_TRUE(after.apply(message)) << change.what;
        EXPECT_EQ(after.cells(), next.cells()) << change.what;
        EXPECT_EQ(run_count(message), change.runs) << change.what;
    }
}

TEST(PageProtocol, KeyMessagesAreOneToSixteenBytesOfUtf8) {
    struct Case {
        std::string message;
        bool valid;
    };
    // Among the refused are a message of 17 bytes, cut sequences, an overlong form (C0 80), a
    // surrogate (ED A0 80) and a code above U+10FFFF (F4 90 80 80).
    const Case cases[] = {
        {"\r", true},
        {"\x1b", true},
        {"\x1b[A", true},
        {"ñ", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\x1b[<0;80;25M", true},
        {"1234567890123456", true},
        {"", false},
        {"12345678901234567", false},
        {"\xC3", false},
        {"\xC0\x80", false},
        {"\xED\xA0\x80", false},
        {"\xEF\xBF", false},
        {"\xF0\x9F\x98", false},
        {"\xF4\x90\x80\x80", false},
        {"\x80", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page::valid_key_message(c.message), c.valid) << testing::PrintToString(c.message);
}

// A page device on one end of a socket pair; the test is the page on the other end.
class PageDeviceTest : public testing::Test {
  protected:
    void SetUp() override {
        int ends[2];
        // This socket type keeps message borders, so one recv returns one message; a byte stream
        // could join or split them.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
        page_end_ = ends[0];
        device_.emplace(ends[1]);
    }
    void TearDown() override {
        device_.reset();
        if (page_end_ >= 0) ::close(page_end_);
    }
    // Every message the device has sent so far.
    std::vector<std::string> sent() {
        std::vector<std::string> messages;
        // One byte over the limit, so that a message that is too long shows it instead of being
        // cut to the limit.
        std::string buffer(page::message_limit + 1, '\0');
        for (ssize_t size; (size = ::recv(page_end_, buffer.data(), buffer.size(), MSG_DONTWAIT)) > 0;)
            messages.emplace_back(buffer.data(), static_cast<std::size_t>(size));
        return messages;
    }
    void press(const std::string& key) {
        ASSERT_EQ(::send(page_end_, key.data(), key.size(), 0), static_cast<ssize_t>(key.size()));
    }
    void close_page() {
        ::close(page_end_);
        // Tells TearDown that the descriptor is closed already; a second close could hit a number
        // in use again.
        page_end_ = -1;
    }

    int page_end_ = -1;
    std::optional<console::PageDevice> device_;
};

TEST_F(PageDeviceTest, GreetsWithTheVersionTheCodePageAndThePalette) {
    const auto messages = sent();
    ASSERT_EQ(messages.size(), 1u);
    const std::string& hello = messages[0];
    // Kind and version take two bytes, then come 256 characters of two bytes and 16 colours of
    // three: 562 in all.
    ASSERT_EQ(hello.size(), 2u + 512u + 48u);
    EXPECT_EQ(hello[0], '\x01');
    EXPECT_EQ(hello[1], '\x03');
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(hello[at]); };
    // Low byte first: the character for 0xA4 is at 330 and 331, as F1 and 00.
    const auto glyph = [&](int code) { return byte(2 + 2 * code) | byte(3 + 2 * code) << 8; };
    EXPECT_EQ(glyph('A'), 'A');
    EXPECT_EQ(glyph(0xA4), 0xF1);    // ñ
    EXPECT_EQ(glyph(0xC9), 0x2554);  // ╔
    const auto colour = [&](int n) {
        const std::size_t at = 514 + 3 * static_cast<std::size_t>(n);
        return std::array<int, 3>{byte(at), byte(at + 1), byte(at + 2)};
    };
    EXPECT_EQ(colour(1), (std::array<int, 3>{0, 0, 170}));      // blue, not red
    EXPECT_EQ(colour(6), (std::array<int, 3>{170, 85, 0}));     // brown
    EXPECT_EQ(colour(14), (std::array<int, 3>{255, 255, 85}));  // yellow
}

// Everything said before the quiz waits for a key reaches the page as one sentence-like text.
TEST_F(PageDeviceTest, TextsAnnouncedBeforeAKeyWaitAreSaidAsOneWhenItStarts) {
    sent();
    const std::string long_part(3000, 'x');
    struct Case {
        std::vector<std::string_view> parts;
        std::string said;  // empty: no message at all
    };
    // Spaces are trimmed and collapsed, and parts are joined by a full stop and a space, or by a
    // space alone after a question mark, a colon or a full stop. The last part gets no stop, blank
    // parts send nothing, and the long text is cut at `announcement_limit`.
    const Case cases[] = {
        {{" Historia "}, "Historia"},
        {{"Pregunta: ¿En qué período   apareció ? :"_cp, " 1. En el Neolítico          "_cp,
          "  Utilice las flechas.  "_cp},
         std::string("Pregunta: ¿En qué período apareció ? : 1. En el Neolítico. Utilice las flechas."_cp)},
        {{"¿Qué?"_cp, "Respuesta incorrecta."_cp, "Historia"_cp, "2.Naturaleza"_cp},
         std::string("¿Qué? Respuesta incorrecta. Historia. 2.Naturaleza"_cp)},
        {{"        ", ""}, ""},
        {{long_part, "y"}, std::string(page::announcement_limit, 'x')},
    };
    for (const Case& c : cases) {
        for (const std::string_view part : c.parts) device_->announce(part);
        EXPECT_TRUE(sent().empty()) << "nothing is said before the wait: " << c.said;
        press("k");
        EXPECT_EQ(device_->read_key_byte(), 'k');
        const auto messages = sent();
        if (c.said.empty()) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        ASSERT_EQ(messages.size(), 1u) << c.said;
        EXPECT_EQ(messages[0], "\x07" + c.said);
    }
}

TEST_F(PageDeviceTest, SendsTheWholeScreenFirstThenOnlyWhatChanged) {
    sent();
    CellScreen screen;
    device_->show(screen);
    auto messages = sent();
    ASSERT_EQ(messages.size(), 2u);
    PageScreen shown;
    ASSERT_TRUE(shown.apply(messages[0]));
    EXPECT_EQ(run_count(messages[0]), 25);
    // The length is given because the literal holds zero bytes, where a string would otherwise
    // end. Column and row count from 0; the last byte is 1 for a new screen's cursor, 0 for a
    // hidden one and 2 for the shape from 0 to 13 used below.
    EXPECT_EQ(messages[1], std::string("\x03\x00\x00\x01", 4));  // the cursor, where and how it is

    device_->show(screen);
    EXPECT_TRUE(sent().empty()) << "an unchanged frame sends nothing";

    screen.move_cursor(5, 3);
    screen.set_attribute(0x4F);
    screen.write("Hola"_cp);
    screen.set_cursor_shape({32, 0});
    device_->show(screen);
    messages = sent();
    ASSERT_EQ(messages.size(), 2u);
    ASSERT_TRUE(shown.apply(messages[0]));
    EXPECT_EQ(shown.cells(), screen.cells());
    EXPECT_EQ(messages[0].size(), 1u + 4u + 4u);
    // After Hola in columns 5 to 8 the cursor is at column 9, row 3, sent from 0 as 8 and 2.
    EXPECT_EQ(messages[1], std::string("\x03\x08\x02\x00", 4));

    screen.set_cursor_shape({0, 13});
    device_->show(screen);
    EXPECT_EQ(sent(), std::vector<std::string>{std::string("\x03\x08\x02\x02", 4)});

    screen.set_cursor_shape({32, 0});
    device_->show(screen);
    sent();
    screen.move_cursor(1, 1);
    device_->show(screen);
    EXPECT_TRUE(sent().empty()) << "a hidden cursor's moves are not sent";
    screen.set_cursor_shape({0, 13});
    device_->show(screen);
    EXPECT_EQ(sent(), std::vector<std::string>{std::string("\x03\x00\x00\x02", 4)});
}

// A frame waits for the quiz to wait, so that what is said of it goes in the same message.
TEST_F(PageDeviceTest, AFrameAndWhatIsSaidOfItAreOneMessage) {
    CellScreen screen;
    device_->show(screen);
    sent();
    PageScreen shown;
    for (const std::string said : {"Hola", ""}) {
        screen.move_cursor(5, 3);
        // The second round needs another word, as writing Hola again would change no cell.
        screen.write(said.empty() ? "Adiós"_cp : "Hola"_cp);
        // Puts the cursor back where the last frame had it. In the test before this one a changed
        // cursor came out at once together with the cells, and then nothing would be held back.
        screen.move_cursor(1, 1);
        device_->show(screen);
        EXPECT_TRUE(sent().empty()) << "held back until the quiz waits";
        device_->announce(said);
        press("k");
        EXPECT_EQ(device_->read_key_byte(), 'k');
        const auto messages = sent();
        ASSERT_EQ(messages.size(), 1u) << said;
        ASSERT_TRUE(shown.apply(messages[0]));
        EXPECT_EQ(shown.cells(), screen.cells());
        EXPECT_EQ(shown.said(), said);
    }
}

std::string tone_message(int hertz, int milliseconds) {
    std::string message;
    page::append_tone(hertz, static_cast<std::uint16_t>(milliseconds), message);
    return message;
}

TEST_F(PageDeviceTest, ATonePlayedDuringASleepIsOneMessageWithItsLength) {
    sent();
    device_->tone(100);
    device_->sleep(std::chrono::milliseconds{1});
    device_->tone(0);
    // The length comes from the sleep, and stopping the tone after it adds no message.
    EXPECT_EQ(sent(), std::vector<std::string>{tone_message(100, 1)});
    // 100 is 0x64 and 50 is 0x32, each in two bytes with the low one first.
    EXPECT_EQ(tone_message(100, 50), std::string("\x04\x64\x00\x32\x00", 5));

    device_->tone(0);
    EXPECT_TRUE(sent().empty()) << "silence needs no message when nothing sounds";
}

TEST_F(PageDeviceTest, AToneLeftOnWhileWaitingForAKeySoundsUntilStopped) {
    sent();
    press("c");
    device_->tone(440);
    EXPECT_EQ(device_->read_key_byte(), 'c');
    // No sleep gives this tone a length, so it is sent with 0xFFFF and sounds until a stop
    // message.
    EXPECT_EQ(sent(), std::vector<std::string>{tone_message(440, 0xFFFF)});
    device_->sleep(std::chrono::milliseconds{1});
    EXPECT_TRUE(sent().empty()) << "the page already plays it";
    device_->tone(0);
    EXPECT_EQ(sent(), std::vector<std::string>{tone_message(0, 0)});
}

TEST_F(PageDeviceTest, EachMessageIsOneKeyDecodedAsFromATerminal) {
    struct Case {
        std::string message;
        std::vector<std::uint8_t> keys;
    };
    // Arrows become 0 and a scan code, accented letters their code in page 437, and an unknown
    // sequence gives no key. Esc alone is a key because its message holds nothing more.
    const Case cases[] = {
        {"\r", {13}},  {"\x1b", {27}}, {"\x1b[A", {0, 72}}, {"\x1b[D", {0, 75}},
        {"ñ", {0xA4}}, {"ç", {0x87}},  {"7", {'7'}},        {"\x1b[99~", {}},
    };
    for (const Case& c : cases) {
        press(c.message);
        press("!");  // a marker: the keys of the message come before it and nothing else does
        std::vector<std::uint8_t> keys;
        for (std::uint8_t key; (key = device_->read_key_byte()) != '!';) keys.push_back(key);
        EXPECT_EQ(keys, c.keys) << testing::PrintToString(c.message);
    }
}

TEST_F(PageDeviceTest, KeysThatComeDuringASleepAreReadAfterItInOrder) {
    press("\x1b[B");
    press("1");
    device_->sleep(std::chrono::milliseconds{1});
    EXPECT_EQ(device_->read_key_byte(), 0);
    EXPECT_EQ(device_->read_key_byte(), 80);
    EXPECT_EQ(device_->read_key_byte(), '1');
}

TEST_F(PageDeviceTest, AMessageTooLongForAKeyIsDroppedWhole) {
    press("12345678901234567");
    // Reading x first shows that none of the 17 bytes got through; a message cut to 16 would give
    // 1.
    press("x");
    EXPECT_EQ(device_->read_key_byte(), 'x');
}

TEST_F(PageDeviceTest, ATouchIsAClickAtItsCell) {
    // A terminal's mouse report: button 0, column 30, row 12. It is read as 0 and the click scan
    // code, and the cell is asked for separately.
    press("\x1b[<0;30;12M");
    EXPECT_EQ(device_->read_key_byte(), 0);
    EXPECT_EQ(device_->read_key_byte(), console::scan_byte(console::ScanCode::click));
    EXPECT_EQ(device_->last_click(), (console::ClickedCell{30, 12}));
}

TEST_F(PageDeviceTest, ThePageClosingEndsTheQuiz) {
    sent();
    device_->end(0);
    EXPECT_EQ(sent(), std::vector<std::string>{std::string("\x05\x00", 2)});
    close_page();
    // A closed page must end both a wait for a key and the sending of a frame.
    EXPECT_THROW(device_->read_key_byte(), console::PageClosed);
    EXPECT_THROW(device_->show(CellScreen{}), console::PageClosed);
}

}  // namespace
