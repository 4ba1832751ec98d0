/*
 * Checks how the terminal's abilities are worked out from what is known about it: colours, glyphs,
 * cursor control, input encoding, use of REP, and whether it is a virtual console. The deciding
 * functions take plain structs, so tables of made-up facts drive them without touching the
 * process's own environment. Two tests ask the system instead: one looks up terminfo entries, the
 * other opens a real pseudo-terminal.
 */
#include "console/terminal_profile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

using console::ColourMode;
using console::CursorControl;
using console::Environment;
using console::GlyphSet;

// Each environment lists TERM, the 24-bit colour hint, NO_COLOR and the locale name, with null for
// a variable that isn't set. The cases also fix which one wins: TERM "linux" keeps 16 colours
// despite "truecolor", NO_COLOR beats the hint, and an empty NO_COLOR counts as unset. UTF-8 is
// recognised as "UTF-8" or "utf8", even with a modifier such as "@euro" after it.
TEST(TerminalProfile, FollowsWhatTheEnvironmentSays) {
    const struct {
        const char* what;
        Environment environment;
        ColourMode colours;
        GlyphSet glyphs;
        CursorControl cursor;
    } cases[] = {
        {"xterm in UTF-8",
         {"xterm-256color", nullptr, nullptr, "es_ES.UTF-8"},
         ColourMode::ansi16,
         GlyphSet::utf8,
         CursorControl::decscusr},
        {"24-bit colour",
         {"xterm-256color", "truecolor", nullptr, "C.utf8"},
         ColourMode::truecolor,
         GlyphSet::utf8,
         CursorControl::decscusr},
        {"24-bit colour, other spelling",
         {"xterm", "24bit", nullptr, "en_US.UTF-8@euro"},
         ColourMode::truecolor,
         GlyphSet::utf8,
         CursorControl::decscusr},
        {"the Linux console",
         {"linux", "truecolor", nullptr, "C.UTF-8"},
         ColourMode::ansi16,
         GlyphSet::utf8,
         CursorControl::linux_console},
        {"NO_COLOR",
         {"xterm", "truecolor", "1", "C.UTF-8"},
         ColourMode::none,
         GlyphSet::utf8,
         CursorControl::decscusr},
        {"NO_COLOR empty",
         {"xterm", nullptr, "", "C.UTF-8"},
         ColourMode::ansi16,
         GlyphSet::utf8,
         CursorControl::decscusr},
        {"a Latin-1 locale",
         {"xterm", nullptr, nullptr, "es_ES.ISO-8859-1"},
         ColourMode::ansi16,
         GlyphSet::dec_graphics,
         CursorControl::decscusr},
        {"no locale at all",
         {"xterm", nullptr, nullptr, nullptr},
         ColourMode::ansi16,
         GlyphSet::dec_graphics,
         CursorControl::decscusr},
        {"the C locale",
         {nullptr, nullptr, nullptr, "C"},
         ColourMode::ansi16,
         GlyphSet::dec_graphics,
         CursorControl::decscusr},
    };
    for (const auto& c : cases) {
        const auto profile = console::profile_for(c.environment);
        EXPECT_EQ(profile.colours, c.colours) << c.what;
        EXPECT_EQ(profile.glyphs, c.glyphs) << c.what;
        EXPECT_EQ(profile.cursor, c.cursor) << c.what;
        // Input is decoded by a separate function, which must reach the same verdict on the locale
        // as the glyph choice; otherwise accented keys would be misread on a terminal that draws
        // correctly.
        EXPECT_EQ(console::input_encoding(c.environment),
                  c.glyphs == GlyphSet::utf8 ? console::InputEncoding::utf8 : console::InputEncoding::latin1)
            << c.what;
    }
}

// TERM is "screen" in both halves, so the name alone must not turn the erase off. The
// inside_gnu_screen flag decides, since tmux commonly uses that same TERM.
TEST(TerminalProfile, GnuScreenErasesInTheDefaultColours) {
    Environment screen{"screen", nullptr, nullptr, "C.UTF-8"};
    screen.inside_gnu_screen = true;
    EXPECT_FALSE(console::profile_for(screen).background_colour_erase);
    EXPECT_TRUE(console::profile_for({"screen", nullptr, nullptr, "C.UTF-8"}).background_colour_erase);
}

// REP only where TERM's entry has all that the shortest frames take, the terminal erases in colour and the
// characters go out as UTF-8; without it the renderer draws as it always has.
TEST(TerminalProfile, RepeatsOnlyWhereTheTerminfoEntryHasRepEchAndBce) {
    // In the order rep, ech, bce. Most rows below take away a single condition from the first, so
    // a failure points at the condition that is no longer checked.
    const console::TerminfoCapabilities all{true, true, true};
    const struct {
        const char* what;
        console::TerminfoCapabilities terminfo;
        const char* locale;
        bool inside_gnu_screen;
        bool inside_tmux;
        bool repeat;
    } cases[] = {
        {"rep, ech and bce", all, "C.UTF-8", false, false, true},
        {"no rep", {false, true, true}, "C.UTF-8", false, false, false},
        {"no ech", {true, false, true}, "C.UTF-8", false, false, false},
        {"no bce", {true, true, false}, "C.UTF-8", false, false, false},
        {"inside GNU screen", all, "C.UTF-8", true, false, false},
        {"inside tmux, whatever TERM says", all, "C.UTF-8", false, true, false},
        {"line drawing without UTF-8", all, "C", false, false, false},
        {"no entry", {}, "C.UTF-8", false, false, false},
    };
    for (const auto& c : cases) {
        // With this TERM and a UTF-8 locale the profile uses UTF-8 glyphs; the "C" row switches to
        // line drawing, which must rule out repeats even with all three capabilities.
        Environment environment{"xterm-256color", nullptr, nullptr, c.locale};
        environment.inside_gnu_screen = c.inside_gnu_screen;
        environment.inside_tmux = c.inside_tmux;
        environment.terminfo = c.terminfo;
        EXPECT_EQ(console::profile_for(environment).repeat, c.repeat) << c.what;
    }
}

#ifdef TRIVEL_HAVE_TERMINFO
// These values come from the terminfo database installed on the machine, so the test relies on its
// usual entries. An unknown, empty or null name must give no capabilities rather than an error,
// which then leaves repeats off.
TEST(TerminalProfile, TheSystemsTerminfoEntriesAreRead) {
    const struct {
        const char* term;
        bool repeat, erase_characters, background_colour_erase;
    } cases[] = {
        {"xterm-256color", true, true, true},
        {"linux", false, true, true},
        {"screen", false, false, false},
        {"no-such-terminal", false, false, false},
        {"", false, false, false},
        {nullptr, false, false, false},
    };
    for (const auto& c : cases) {
        const auto has = console::terminfo_capabilities(c.term);
        const char* what = c.term != nullptr ? c.term : "TERM unset";
        EXPECT_EQ(has.repeat, c.repeat) << what;
        EXPECT_EQ(has.erase_characters, c.erase_characters) << what;
        EXPECT_EQ(has.background_colour_erase, c.background_colour_erase) << what;
    }
}
#endif

// The facts are whether the console ioctls work, whether it is a character device, and its major
// and minor numbers. Working ioctls are enough even with major 5, as in the first row. Without
// them it takes a character device with major 4 and a minor below 64: 63 is still a virtual
// console, while 64 is the first serial port.
TEST(TerminalProfile, OnlyAVirtualConsoleOfTheMachineItselfCounts) {
    const struct {
        const char* what;
        console::TerminalDeviceFacts facts;
        bool at_console;
    } cases[] = {
        {"the console's ioctls work", {true, true, 5, 1}, true},
        {"/dev/tty1", {false, true, 4, 1}, true},
        {"/dev/tty63", {false, true, 4, 63}, true},
        {"/dev/ttyS0 shares the major number", {false, true, 4, 64}, false},
        {"a pseudo-terminal", {false, true, 136, 3}, false},
        {"major 4 but not a character device", {false, false, 4, 1}, false},
        {"nothing known", {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(console::at_virtual_console(c.facts), c.at_console) << c.what;
}

TEST(TerminalProfile, APseudoTerminalIsNoConsoleWhateverTermSays) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal,
    // here and when the other end is opened.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // Access must be granted and the pair unlocked before the other end is opened, or that open
    // can fail.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int pty = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(pty, 0);
    const auto facts = console::device_facts(pty);
    EXPECT_FALSE(facts.console_ioctls);
    // Shows that the device really was examined: the refusal below comes from the missing ioctls
    // and the device number, not from facts left at their defaults.
    EXPECT_TRUE(facts.character_device);
    EXPECT_FALSE(console::at_virtual_console(facts));
    close(pty);
    close(master);
}

}  // namespace
