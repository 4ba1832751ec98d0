/*
 * Checks how raw terminal bytes become the key bytes of a PC keyboard: one byte for a character or
 * control key, 0 and a scan code for a cursor or function key, and two more bytes for the cell of
 * a mouse click. The table tests pass whole strings through a KeyScript, which also settles what
 * is pending at the end. The timing tests drive a KeyDecoder by hand with feed, advance_to and
 * finish, because an Esc byte may be a key or the start of a sequence and only the clock can tell.
 * Output collects in the decoder until take_key_byte removes it.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_script.h"

namespace {

using console::KeyDecoder;
using Keys = std::vector<int>;
using namespace std::chrono_literals;

// The end of the string counts as the end of input: a pending Esc comes out as 27, and an
// unfinished sequence or character is dropped.
Keys decoded(std::string_view terminal_bytes) {
    console::KeyScript script;
    script.raw(terminal_bytes);
    return Keys(script.bytes().begin(), script.bytes().end());
}

struct Case {
    const char* what;
    // A std::string and not a C string, because the Ctrl+@ case holds a NUL byte, which would end
    // a C string at once.
    std::string bytes;
    Keys keys;
};

void expect_all(const std::vector<Case>& cases) {
    // EXPECT and not ASSERT, so one bad case does not hide those after it; the label tells them
    // apart.
    for (const Case& c : cases) EXPECT_EQ(decoded(c.bytes), c.keys) << c.what;
}

TEST(KeyDecoder, CharactersAndControlKeys) {
    // CR and LF both give 13, and DEL and BS both give 8, so readers need to know one code for
    // each key. Ctrl+@ cannot be a bare 0, which announces a scan code, so it becomes the pair 0,
    // 3.
    expect_all({
        {"letter", "c", {'c'}},
        {"Enter as CR", "\r", {13}},
        {"Enter as LF", "\n", {13}},
        {"Backspace as DEL", "\x7f", {8}},
        {"Backspace as BS", "\b", {8}},
        {"Tab", "\t", {9}},
        {"Ctrl+C is a key", "\x03", {3}},
        {"Ctrl+Z, Ctrl+\\, Ctrl+S, Ctrl+Q", "\x1a\x1c\x13\x11", {26, 28, 19, 17}},
        {"Ctrl+@ as the PC gives it", std::string(1, '\0'), {0, 3}},
        {"several keys in one read", "1\r2", {'1', 13, '2'}},
    });
}

TEST(KeyDecoder, Utf8IsDecodedToCodePage437) {
    // The trailing x shows where decoding picks up again: a bad sequence disappears, but the byte
    // that interrupts it is still read as a key. Code page 437 has glyphs for ☺ and ♥ at 1 and 3,
    // yet they are dropped, since 3 would be taken for Ctrl+C. The overlong "\xc0\xaf" must not
    // come out as "/".
    expect_all({
        {"ñ", "ñ", {164}},
        {"á é í ó ú", "áéíóú", {160, 130, 161, 162, 163}},
        {"¿ ¡ Ñ ü", "¿¡Ñü", {168, 173, 165, 129}},
        {"a character code page 437 lacks", "€x", {'x'}},
        {"a symbol that would read as a control key", "☺♥x", {'x'}},
        {"a lone continuation byte", "\x80x", {'x'}},
        {"a byte UTF-8 never uses", "\xffx", {'x'}},
        {"a character cut short", "\xc3x", {'x'}},
        {"a character cut short at the end", "\xe2\x82", {}},
        {"an overlong encoding", "\xc0\xafx", {'x'}},
        {"an encoded surrogate", "\xed\xa0\x80x", {'x'}},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80x", {'x'}},
    });
}

TEST(KeyDecoder, Latin1InputForLocalesThatAreNotUtf8) {
    KeyDecoder decoder(console::InputEncoding::latin1);
    Keys keys;
    // The int{'c'} keeps the braced list to one type, without which it would not compile. 0x80 is
    // a control code in Latin-1, not a printable character, and gives no key.
    for (const int byte : {0xF1, 0xE1, 0xBF, 0x80, int{'c'}}) {
        decoder.feed(static_cast<std::uint8_t>(byte), 0ms);
        while (decoder.has_key_byte()) keys.push_back(decoder.take_key_byte());
    }
    EXPECT_EQ(keys, (Keys{164, 160, 168, 'c'}));
}

TEST(KeyDecoder, CursorAndFunctionKeysGiveZeroThenTheirScanCode) {
    // The first parameter of a "~" form picks the key and the second, a modifier, is ignored:
    // "\x1b[3;5~" is Delete, 0 and 83. The F-key numbers skip 16 and 22, so F5 is 15 and F6 is 17.
    // Keypad keys come out as the plain characters they type, without a leading 0.
    expect_all({
        {"arrows, CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
        {"arrows, SS3", "\x1bOA\x1bOB\x1bOC\x1bOD", {0, 72, 0, 80, 0, 77, 0, 75}},
        {"arrows with modifiers are still arrows", "\x1b[1;5A\x1b[1;2D", {0, 72, 0, 75}},
        {"rxvt's shifted arrows", "\x1b[a\x1b[b", {0, 72, 0, 80}},
        {"home and end, CSI and SS3", "\x1b[H\x1b[F\x1bOH\x1bOF", {0, 71, 0, 79, 0, 71, 0, 79}},
        {"the ~ forms",
         "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~",
         {0, 71, 0, 82, 0, 83, 0, 79, 0, 73, 0, 81, 0, 71, 0, 79}},
        {"delete with Ctrl", "\x1b[3;5~", {0, 83}},
        {"rxvt's shifted and Ctrl forms", "\x1b[2$\x1b[3^", {0, 82, 0, 83}},
        {"F1-F4, SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
        {"F1 with Shift, CSI", "\x1b[1;2P", {0, 59}},
        {"F1-F5, vt220", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
        {"F6-F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {0, 64, 0, 65, 0, 66, 0, 67, 0, 68}},
        {"F11 and F12", "\x1b[23~\x1b[24~", {0, 133, 0, 134}},
        {"F1-F5, Linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
        {"Shift+Tab", "\x1b[Z", {0, 15}},
        {"an old terminal's modifier in SS3", "\x1bO5A", {0, 72}},
        {"the keypad in application mode", "\x1bOM\x1bOq\x1bOk", {13, '1', '+'}},
    });
}

// Keys typed together may arrive in one read: Esc and a key that begins no sequence are both kept, in order.
TEST(KeyDecoder, EscAndTheKeyAfterItAreTwoKeys) {
    // Some literals are split in two because a hex escape takes in as many hex digits as follow:
    // "\x1bc" would be read as one oversized character. With three Escs and "[A", the last Esc
    // belongs to the arrow and the first two are keys. "Esc [" at the end counts as two keys,
    // since no parameter has confirmed a sequence yet.
    expect_all({
        {"a lone Esc at the end", "\x1b", {27}},
        {"Esc then a letter",
         "\x1b"
         "c",
         {27, 'c'}},
        {"Esc then a digit",
         "\x1b"
         "1",
         {27, '1'}},
        {"Esc then Esc", "\x1b\x1b", {27, 27}},
        {"Esc, Esc, then a sequence", "\x1b\x1b\x1b[A", {27, 27, 0, 72}},
        {"Esc then Enter and Backspace", "\x1b\r\x1b\x7f", {27, 13, 27, 8}},
        {"Esc then a character outside ASCII",
         "\x1b"
         "ñ\x1b!",
         {27, 164, 27, '!'}},
        {"Esc then a sequence", "\x1b\x1b[B", {27, 0, 80}},
        {"a sequence then Esc and a digit",
         "\x1b[A\x1b"
         "2",
         {0, 72, 27, '2'}},
        {"Esc [ with nothing after it", "\x1b[", {27, '['}},
        {"Esc O with nothing after it", "\x1bO", {27, 'O'}},
        {"Esc P with nothing after it", "\x1bP", {27, 'P'}},
    });
}

TEST(KeyDecoder, WhatIsNoKeyIsSwallowedWhole) {
    // The z after each report proves that the decoder stops at the right byte: too early and parts
    // of the report become keys, too late and z is lost. An X10 report takes three bytes after its
    // M, whatever their values. What cuts a sequence short is kept if it is a key, such as Enter,
    // or starts a new sequence, while CAN is swallowed too. Column 300 does not fit in a key byte,
    // so that press is dropped.
    expect_all({
        {"X10 mouse report", "\x1b[M !!z", {'z'}},
        {"X10 mouse report with high bytes", "\x1b[M\xe0\xff\x80z", {'z'}},
        {"SGR mouse release", "\x1b[<0;10;5mz", {'z'}},
        {"SGR press of another button, a motion, the wheel",
         "\x1b[<2;1;1M\x1b[<32;1;1M\x1b[<64;1;1Mz",
         {'z'}},
        {"SGR press with two parameters, or beyond a byte", "\x1b[<0;10M\x1b[<0;300;5Mz", {'z'}},
        {"cursor position report", "\x1b[12;40Rz", {'z'}},
        {"device attributes", "\x1b[?1;2c\x1b[>0;276;0cz", {'z'}},
        {"mode report", "\x1b[?2026;2$yz", {'z'}},
        {"OSC ended by BEL", "\x1b]0;title\az", {'z'}},
        {"OSC ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\z", {'z'}},
        {"DCS", "\x1bP1$r0m\x1b\\z", {'z'}},
        {"APC", "\x1b_Gi=1;OK\x1b\\z", {'z'}},
        {"unknown ~ number", "\x1b[99~\x1b[200~z", {'z'}},
        {"unknown final", "\x1b[5Xz", {'z'}},
        {"too many parameters", "\x1b[1;2;3Az", {'z'}},
        {"a colon parameter", "\x1b[1:2Az", {'z'}},
        {"a private marker late", "\x1b[1?Az", {'z'}},
        {"an intermediate byte", "\x1b[1 Az", {'z'}},
        {"unknown SS3", "\x1bOzx", {'x'}},
        {"huge parameters", "\x1b[99999999999999999999;5~z", {'z'}},
        {"a sequence cut by a new one", "\x1b[1\x1b[Az", {0, 72, 'z'}},
        {"a sequence cut by CAN", "\x1b[1\x18z", {'z'}},
        {"a string cut by a new sequence", "\x1b]0;t\x1b[Az", {0, 72, 'z'}},
        {"a sequence cut by a key", "\x1b[1\r", {13}},
        {"an unfinished sequence at the end", "\x1b[1;5", {}},
        {"an unfinished string at the end", "\x1b]0;ti", {}},
    });
}

// The click's 0 and scan code, then the column and the row as the terminal counts them.
TEST(KeyDecoder, APressOfTheMainButtonIsAClickAtItsCell) {
    // Cells count from 1, so "\x1b[<0;10;5M" is column 10, row 5. The modifiers are added to the
    // button number, 4 for Shift and 24 for Alt and Ctrl together, and must be stripped before it
    // is compared with the main button. The release, with a small m, adds nothing.
    expect_all({
        {"a press", "\x1b[<0;10;5M", {0, 127, 10, 5}},
        {"a press and its release", "\x1b[<0;80;25M\x1b[<0;80;25mz", {0, 127, 80, 25, 'z'}},
        {"with Shift, Alt or Ctrl held", "\x1b[<4;3;2M\x1b[<24;3;2M", {0, 127, 3, 2, 0, 127, 3, 2}},
        {"between keys", "a\x1b[<0;1;1M\x1b[A", {'a', 0, 127, 1, 1, 0, 72}},
    });
}

class KeyDecoderTiming : public ::testing::Test {
  protected:
    // Gives the whole string one arrival time, as a single read from the terminal would.
    void feed(std::string_view bytes, KeyDecoder::Time at) {
        for (const char byte : bytes) decoder.feed(static_cast<std::uint8_t>(byte), at);
    }
    // Empties the decoder, so each call returns just the keys completed since the last one.
    Keys taken() {
        Keys keys;
        while (decoder.has_key_byte()) keys.push_back(decoder.take_key_byte());
        return keys;
    }
    KeyDecoder decoder;
};

TEST_F(KeyDecoderTiming, ALoneEscIsTheEscKeyOnceItsTimeIsUp) {
    feed("\x1b", 100ms);
    // An Esc waits 25 ms: fed at 100, it is still undecided at 124 and becomes a key at exactly
    // 125.
    EXPECT_EQ(decoder.deadline(), 125ms);
    decoder.advance_to(124ms);
    EXPECT_EQ(taken(), Keys{});
    decoder.advance_to(125ms);
    EXPECT_EQ(taken(), Keys{27});
    // With nothing pending there is no deadline, so a caller has no time to wait for.
    EXPECT_EQ(decoder.deadline(), std::nullopt);
}

TEST_F(KeyDecoderTiming, EscAndTheNextKeyInSplitReadsAreTwoKeysInOrder) {
    struct Split {
        const char* what;
        std::string second;
        KeyDecoder::Time gap;
        Keys keys;
    };
    const Split splits[] = {
        {"a letter soon after", "c", 10ms, {27, 'c'}},
        {"a digit soon after", "1", 10ms, {27, '1'}},
        {"a letter after the timeout", "a", 40ms, {27, 'a'}},
        {"a sequence soon after", "[A", 10ms, {0, 72}},
    };
    for (const Split& split : splits) {
        // A fresh decoder for each split, so that no pending bytes or earlier times carry over.
        decoder = KeyDecoder{};
        feed("\x1b", 100ms);
        // No advance_to comes between the reads, so feed has to settle the pending Esc before it
        // adds the new key. "[A" at 110 ms is still within the 25 ms and completes an arrow.
        feed(split.second, 100ms + split.gap);
        decoder.finish();
        EXPECT_EQ(taken(), split.keys) << split.what;
    }
}

// The second Esc is pending in its turn: it becomes a key once its time is up, or at the end.
TEST_F(KeyDecoderTiming, EscThenEscIsOneKeyAndAPendingEsc) {
    feed("\x1b", 0ms);
    feed("\x1b", 10ms);
    EXPECT_EQ(taken(), Keys{27});
    // The wait runs from the second Esc: 10 + 25 = 35. The first was released as soon as the
    // second arrived.
    EXPECT_EQ(decoder.deadline(), 35ms);
    decoder.advance_to(35ms);
    EXPECT_EQ(taken(), Keys{27});

    feed("\x1b\x1b", 100ms);
    EXPECT_EQ(taken(), Keys{27});
    // finish settles the pending Esc without waiting for its time.
    decoder.finish();
    EXPECT_EQ(taken(), Keys{27});
    EXPECT_EQ(decoder.deadline(), std::nullopt);
}

TEST_F(KeyDecoderTiming, ASequenceSplitAcrossReadsInTimeIsOneKey) {
    const std::string up = "\x1b[1;5A";
    for (std::size_t i = 0; i < up.size(); ++i) {
        // Six bytes 20 ms apart take 100 ms in all, far beyond 25, but no single gap reaches the
        // limit.
        feed(up.substr(i, 1), KeyDecoder::Time{static_cast<int>(i) * 20});
        if (i + 1 < up.size()) {
            EXPECT_EQ(taken(), Keys{}) << i;
        }
    }
    EXPECT_EQ(taken(), (Keys{0, 72}));
    // The two bytes of ñ, split across reads, are joined in the same way.
    feed("\xc3", 200ms);
    feed("\xb1", 210ms);
    EXPECT_EQ(taken(), Keys{164});
}

TEST_F(KeyDecoderTiming, ASequenceThatStallsIsDroppedAndWhatFollowsIsRead) {
    feed("\x1b[1;", 0ms);
    // The sequence began at 0 and ran out at 25. Unlike a lone Esc it leaves no key, and the A
    // that comes late is an ordinary letter, not the end of an arrow.
    decoder.advance_to(30ms);
    EXPECT_EQ(taken(), Keys{});
    feed("A", 30ms);
    EXPECT_EQ(taken(), Keys{'A'});
}

TEST_F(KeyDecoderTiming, EveryByteRestartsTheSequenceClock) {
    feed("\x1b]0;", 0ms);
    feed("long title", 20ms);
    // Counted from the last byte, 20 + 25. Counted from the first, it would be 25, and the BEL at
    // 40 would come too late to end the string.
    EXPECT_EQ(decoder.deadline(), 45ms);
    feed("\a", 40ms);
    feed("z", 40ms);
    EXPECT_EQ(taken(), Keys{'z'});
}

TEST(KeyScriptRaw, TypesTerminalBytesAsTheConsoleReadsThem) {
    console::KeyScript script;
    // Raw bytes and text can be chained and keep their order; the closing Esc comes out as a key
    // although nothing follows it.
    script.raw("\x1b[B\x1b[B\r").text("c").raw("\x1b");
    EXPECT_EQ(Keys(script.bytes().begin(), script.bytes().end()), (Keys{0, 80, 0, 80, 13, 'c', 27}));
}

}  // namespace
