#pragma once

#include <termios.h>

#include "console/speaker.h"
#include "console/terminal_profile.h"

// The terminal taken over for the whole run, and the one routine that gives it back: from a normal exit, an
// exit from anywhere, std::terminate, and the signals that end, stop or crash the program. Signals that
// need the program's attention (a resize, a resume) only wake its loop through a pipe.
namespace console::session {

// Saves the terminal's modes, prepares the restore and hooks it to every way out, then takes the terminal
// (raw mode, alternate screen, autowrap off). False, with nothing touched, when it cannot.
bool take(int input, int output, const TerminalProfile& profile);
// Gives the terminal back; idempotent and async-signal-safe (write, poll, fcntl, tcsetattr and ioctl only).
// It never waits long for a terminal that takes no output, and sets the modes at once.
void restore() noexcept;
// Takes the terminal again after a stop; false (nothing touched) while the program is in the background.
bool retake();
bool taken();
// Ends the run without a terminal to draw on (it hung up): what can be restored is, then a non-zero exit.
[[noreturn]] void hang_up();
// Ends the run as asked by a signal (the event `ending`): the terminal is given back, everything made since
// it was taken goes as at an exit, then the signal ends the program.
[[noreturn]] void end();
// The error a call on a terminal that hung up fails with.
bool hung_up(int error);

// Readable whenever a signal left an event; the loop polls it beside the keyboard.
int wake_descriptor();
struct Events {
    bool resized = false;
    bool continued = false;
    bool ending = false;
};
Events take_events();

// The speaker, whose tone the restore silences.
Speaker& speaker();

}  // namespace console::session
