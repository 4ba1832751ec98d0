#pragma once

#include <cstdint>

#include "console/key_decoder.h"

namespace console {

// How the terminal shows colour: the classic palette in 24-bit, the 16 ANSI colours, or none at all.
enum class ColourMode { truecolor, ansi16, none };
// How code page 437 reaches the screen: as UTF-8, or (where the locale is not UTF-8) as ASCII, accented
// letters without their accent, with the boxes in the DEC line-drawing set.
enum class GlyphSet { utf8, dec_graphics };
// How the cursor's shape is set: xterm's DECSCUSR, or the Linux console's own sequence.
enum class CursorControl { decscusr, linux_console };

struct TerminalProfile {
    ColourMode colours = ColourMode::ansi16;
    GlyphSet glyphs = GlyphSet::utf8;
    CursorControl cursor = CursorControl::decscusr;
    bool background_colour_erase = true;  // erased cells take the current background (bce)
    bool bright_is_bold = false;          // SGR 90-97 also set bold, which only SGR 22 clears (Linux console)
    bool repeat = false;                  // REP repeats the character printed just before it
    // Without colour, cells on these backgrounds (bit n for background n) show in reverse video, so that
    // what the program marks with colour still stands out; the program says which.
    std::uint8_t reverse_video_backgrounds = 0;
    bool mouse_clicks = false;  // the terminal reports mouse clicks while the program runs
};

// What the program itself decides of how a terminal shows it.
struct ProgramLook {
    std::uint8_t reverse_video_backgrounds = 0;  // as in TerminalProfile
    // Shown while the terminal is smaller than the screen, in code page 437; a printf format whose two %d
    // are the terminal's columns and rows.
    const char* too_small_notice = "";
    bool mouse_clicks = false;  // as in TerminalProfile
};

// The shorter sequences the terminal's terminfo entry says it has, beyond what the program asks of every
// terminal.
struct TerminfoCapabilities {
    bool repeat = false;                   // rep
    bool erase_characters = false;         // ech
    bool background_colour_erase = false;  // bce
};
// The entry for that TERM, read through the system's terminfo library; nothing claimed when it has none.
TerminfoCapabilities terminfo_capabilities(const char* term);

// What the environment says of the terminal: TERM (and its terminfo entry), COLORTERM, NO_COLOR and the
// locale's character set (the first of LC_ALL, LC_CTYPE, LANG that is set). Null pointers stand for unset
// variables.
struct Environment {
    const char* term = nullptr;
    const char* colorterm = nullptr;
    const char* no_color = nullptr;
    const char* locale = nullptr;
    bool inside_gnu_screen = false;   // STY is set: GNU screen, which erases in the default colours
    bool inside_tmux = false;         // TMUX is set: tmux, which repeats (REP) only ASCII characters
    TerminfoCapabilities terminfo{};  // TERM's entry
};
Environment current_environment();
TerminalProfile profile_for(const Environment& environment);
InputEncoding input_encoding(const Environment& environment);

// What the terminal device itself says, whatever TERM claims: whether the Linux console's own ioctls work on
// it, and its device number.
struct TerminalDeviceFacts {
    bool console_ioctls = false;
    bool character_device = false;
    unsigned major = 0;
    unsigned minor = 0;
};
TerminalDeviceFacts device_facts(int descriptor);
// A virtual console of the machine itself (/dev/ttyN, /dev/vc/N), never a pseudo-terminal or a serial line.
bool at_virtual_console(const TerminalDeviceFacts& facts);

}  // namespace console
