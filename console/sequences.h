#pragma once

// The control sequences the console writes, by name, so that each is spelled once. The renderer builds the
// ones with numbers in them (cursor moves, colours, erases) from the CSI introducer.
namespace console::sequence {

inline constexpr char csi[] = "\x1b[";
inline constexpr char reset_attributes[] = "\x1b[m";
inline constexpr char reset_then_reverse_video[] = "\x1b[0;7m";
inline constexpr char reverse_video[] = "\x1b[7m";
inline constexpr char clear_screen[] = "\x1b[2J";
inline constexpr char cursor_home[] = "\x1b[H";
inline constexpr char erase_to_line_end[] = "\x1b[K";
inline constexpr char reverse_index[] = "\x1bM";  // one row up, scrolling at the top

// Terminal modes (DEC private modes): set on taking the terminal over, reset on giving it back.
inline constexpr char alternate_screen_on[] = "\x1b[?1049h";
inline constexpr char alternate_screen_off[] = "\x1b[?1049l";
inline constexpr char autowrap_on[] = "\x1b[?7h";
inline constexpr char autowrap_off[] = "\x1b[?7l";
inline constexpr char cursor_shown[] = "\x1b[?25h";
inline constexpr char cursor_hidden[] = "\x1b[?25l";
// xterm's mouse reports of presses and releases, in the SGR form (any column, and a release told apart).
inline constexpr char mouse_reports_on[] = "\x1b[?1000h\x1b[?1006h";
inline constexpr char mouse_reports_off[] = "\x1b[?1006l\x1b[?1000l";

// The G0 character set: the DEC line-drawing set for boxes without UTF-8, and ASCII again.
inline constexpr char line_drawing_set[] = "\x1b(0";
inline constexpr char ascii_set[] = "\x1b(B";

// The cursor's shape: xterm's DECSCUSR, and the Linux console's own form.
inline constexpr char cursor_underline[] = "\x1b[3 q";
inline constexpr char cursor_block[] = "\x1b[1 q";
inline constexpr char cursor_user_shape[] = "\x1b[0 q";
inline constexpr char linux_cursor_underline[] = "\x1b[?2c";
inline constexpr char linux_cursor_block[] = "\x1b[?6c";
inline constexpr char linux_cursor_default[] = "\x1b[?0c";
// The Linux console's bell back to its own pitch and length.
inline constexpr char linux_bell_default[] = "\x1b[10]\x1b[11]";

}  // namespace console::sequence
