#include "console/terminal_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

#include "console/sequences.h"
#include "console/write_all.h"

namespace console::session {
namespace {

constexpr int hang_up_status = 1;
// However the terminal's output stands (paused, a stalled link), the restore takes no longer than this.
constexpr int restore_patience_ms = 300;
// Signals whose default action ends the program: the terminal is given back, then the signal does what it
// always does.
constexpr int ending_signals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGSEGV,  SIGBUS,  SIGFPE,
                                  SIGILL,  SIGABRT, SIGTRAP, SIGSYS,  SIGUSR1,  SIGUSR2, SIGALRM,
                                  SIGPIPE, SIGXCPU, SIGXFSZ, SIGPROF, SIGVTALRM};
// Signals that stop the program: the terminal is given back while it is stopped.
constexpr int stopping_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr char resized_event = 'w';
constexpr char continued_event = 'c';

// Everything the restore needs, prepared before the terminal is changed, so that it can run anywhere.
struct State {
    int input = -1;
    int output = -1;
    termios saved{};
    termios raw{};
    char restore[160]{};
    std::size_t restore_length = 0;
    std::optional<Speaker> speaker;
    std::atomic<bool> taken{false};
    int wake[2] = {-1, -1};
    std::terminate_handler previous_terminate = nullptr;
};
State state;
// A stack overflow's SIGSEGV finds no room on the program's own stack: its handler runs on this one.
alignas(16) char signal_stack[64 * 1024];
static_assert(std::atomic<bool>::is_always_lock_free);

// Leaving in this order: attributes, the cursor shown in the user's own shape, autowrap, the bell's pitch
// and length on the Linux console, the main screen (the console has none: it is cleared instead).
void prepare_restore(const TerminalProfile& profile) {
    const bool linux_console = profile.cursor == CursorControl::linux_console;
    const char* parts[] = {
        sequence::reset_attributes,
        profile.glyphs == GlyphSet::dec_graphics ? sequence::ascii_set : "",
        linux_console ? sequence::linux_cursor_default : sequence::cursor_user_shape,
        sequence::cursor_shown,
        sequence::autowrap_on,
        linux_console ? sequence::linux_bell_default : "",
        linux_console ? sequence::cursor_home : "",
        linux_console ? sequence::clear_screen : "",
        sequence::alternate_screen_off,
    };
    state.restore_length = 0;
    for (const char* part : parts) {
        const std::size_t size = std::strlen(part);
        std::memcpy(state.restore + state.restore_length, part, size);
        state.restore_length += size;
    }
}

termios raw_mode(termios mode) {
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);    // keys are not echoed: the screen shows what we draw
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // keys come one by one, not a line at a time
    mode.c_lflag &= ~static_cast<tcflag_t>(ISIG);  // Ctrl+C, Ctrl+Z, Ctrl+\ are keys (3, 26, 28), not signals
    mode.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);  // Ctrl+V and Ctrl+O are keys too
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON);    // Ctrl+S and Ctrl+Q are keys (19, 17), not flow control
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL);   // Enter arrives as 13, as it was typed
    mode.c_iflag &= ~static_cast<tcflag_t>(INLCR);   // nor is LF turned into CR
    mode.c_iflag &= ~static_cast<tcflag_t>(IGNCR);   // nor CR dropped
    mode.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);  // all eight bits arrive (UTF-8)
    mode.c_iflag &= ~static_cast<tcflag_t>(BRKINT);  // a break is no signal either
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);   // output goes out as written: LF moves straight down
    mode.c_cflag |= CS8;
    mode.c_cc[VMIN] = 0;  // a read takes what is there and never waits: poll does the waiting
    mode.c_cc[VTIME] = 0;
    return mode;
}

void enter() {
    if (tcsetattr(state.input, TCSANOW, &state.raw) != 0 && hung_up(errno)) hang_up();
    static constexpr std::string_view on = sequence::alternate_screen_on, off = sequence::autowrap_off;
    char modes[on.size() + off.size()];
    std::memcpy(modes, on.data(), on.size());
    std::memcpy(modes + on.size(), off.data(), off.size());
    if (hung_up(write_all(state.output, modes, sizeof modes))) hang_up();
}

void notify(char event) noexcept {
    const int saved_errno = errno;
    [[maybe_unused]] const ssize_t ignored = ::write(state.wake[1], &event, 1);
    errno = saved_errno;
}

void install(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_ONSTACK;
    sigaction(number, &action, nullptr);
}

extern "C" void on_ending_signal(int number) {
    restore();
    signal(number, SIG_DFL);
    raise(number);  // delivered with the default action as soon as this handler returns
}

extern "C" void on_stop(int number) {
    const int saved_errno = errno;
    restore();
    signal(number, SIG_DFL);
    raise(number);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, number);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the program stops here, and goes on from here when continued
    install(number, on_stop);
    notify(continued_event);  // also when the kernel dropped the stop (an orphaned process group)
    errno = saved_errno;
}

extern "C" void on_continue(int) { notify(continued_event); }
extern "C" void on_resize(int) { notify(resized_event); }

void on_terminate() {
    restore();
    if (state.previous_terminate != nullptr) state.previous_terminate();
    std::abort();
}

bool ignored(int number) {
    struct sigaction current {};
    return sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Once per process: every way out passes through the restore. A signal that was ignored when the program
// started (nohup, a background job) stays ignored.
void hook_ways_out() {
    static bool hooked = false;
    if (hooked) return;
    hooked = true;
    stack_t alternate{};
    alternate.ss_sp = signal_stack;
    alternate.ss_size = sizeof signal_stack;
    sigaltstack(&alternate, nullptr);
    std::atexit(restore);
    state.previous_terminate = std::set_terminate(on_terminate);
    for (const int number : ending_signals) {
        if (!ignored(number)) install(number, on_ending_signal);
    }
    for (const int number : stopping_signals) {
        if (!ignored(number)) install(number, on_stop);
    }
    install(SIGCONT, on_continue);
    install(SIGWINCH, on_resize);
}

}  // namespace

bool take(int input, int output, const TerminalProfile& profile) {
    termios saved{};
    if (state.taken || tcgetattr(input, &saved) != 0) return false;
    if (state.wake[0] < 0 && pipe2(state.wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    state.input = input;
    state.output = output;
    state.saved = saved;
    state.raw = raw_mode(saved);
    prepare_restore(profile);
    state.speaker = Speaker::find(output, profile.cursor == CursorControl::linux_console,
                                  at_virtual_console(device_facts(output)));
    hook_ways_out();
    state.taken = true;
    enter();
    return true;
}

void restore() noexcept {
    // A signal that comes meanwhile waits until the terminal is back, so it cannot end the program halfway.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    if (state.taken.exchange(false)) {
        const Deadline deadline = Deadline::in(restore_patience_ms);
        if (state.speaker) state.speaker->stop(&deadline);
        write_all(state.output, state.restore, state.restore_length, deadline);
        tcsetattr(state.input, TCSANOW, &state.saved);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

bool retake() {
    const pid_t foreground = tcgetpgrp(state.input);
    if (foreground < 0 && hung_up(errno)) hang_up();
    if (foreground != getpgrp()) return false;
    state.taken = true;
    enter();
    return true;
}

bool taken() { return state.taken; }

bool hung_up(int error) { return error == EIO || error == ENXIO; }

void hang_up() {
    restore();
    std::exit(hang_up_status);
}

int wake_descriptor() { return state.wake[0]; }

Events take_events() {
    Events events;
    char received[64];
    ssize_t count;
    while ((count = ::read(state.wake[0], received, sizeof received)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            events.resized |= received[i] == resized_event;
            events.continued |= received[i] == continued_event;
        }
    }
    return events;
}

Speaker& speaker() { return *state.speaker; }

}  // namespace console::session
