#include "console/terminal_session.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

#include "console/sequences.h"
#include "sistema/write_all.h"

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
constexpr char ending_event = 'e';
// Signals that ask the program to end (kill, a hang-up, a shutdown): the loop ends the run as an exit does,
// so what it keeps (a pupil's last answers) is kept, and then the signal ends the program as usual.
constexpr int asking_signals[] = {SIGTERM, SIGHUP, SIGINT};
// A loop that does not come round to it in this long (an output that does not drain) is not waited for;
// once it has, the exit has this long to keep what it keeps.
constexpr unsigned ending_patience_s = 1;
constexpr unsigned keeping_patience_s = 5;

// Each change made to the terminal's modes beside the step that undoes it. Taking the terminal makes the
// changes in order, giving it back undoes them in reverse. The renderer (attributes, character set, the
// cursor) and the speaker (the bell) make theirs later, but they are undone here all the same.
struct ModeChange {
    std::string_view make;
    std::string_view undo;
};
constexpr std::array<ModeChange, 10> mode_changes(bool linux_console, bool dec_graphics, bool mouse_clicks) {
    return {{
        {sequence::alternate_screen_on, sequence::alternate_screen_off},
        // Clicks are reported only when the program reads them: otherwise the terminal's own selection stays.
        {mouse_clicks ? sequence::mouse_reports_on : "", mouse_clicks ? sequence::mouse_reports_off : ""},
        {"", linux_console ? sequence::clear_screen : ""},  // the console has no main screen to go back to
        {"", linux_console ? sequence::cursor_home : ""},
        {"", linux_console ? sequence::linux_bell_default : ""},
        {sequence::autowrap_off, sequence::autowrap_on},
        {"", sequence::cursor_shown},
        {"", linux_console ? sequence::linux_cursor_default : sequence::cursor_user_shape},
        {"", dec_graphics ? sequence::ascii_set : ""},
        {"", sequence::reset_attributes},
    }};
}

// The most bytes one side of the table takes, whatever the terminal: the room prepared for it.
constexpr std::size_t longest_modes(std::string_view ModeChange::*side) {
    std::size_t longest = 0;
    for (const bool linux_console : {false, true}) {
        for (const bool dec_graphics : {false, true}) {
            std::size_t length = 0;
            for (const ModeChange& change : mode_changes(linux_console, dec_graphics, true))
                length += (change.*side).size();
            longest = std::max(longest, length);
        }
    }
    return longest;
}

// A string prepared in room of its own, so that writing it allocates nothing: a signal handler may.
template <std::size_t Room>
struct Prepared {
    char bytes[Room]{};
    std::size_t length = 0;
    void append(std::string_view part) {
        if (part.size() > Room - length) std::abort();  // the room is the table's longest: never
        std::memcpy(bytes + length, part.data(), part.size());
        length += part.size();
    }
};

// Everything the restore needs, prepared before the terminal is changed, so that it can run anywhere.
struct State {
    int input = -1;
    int output = -1;
    termios saved{};
    termios raw{};
    Prepared<longest_modes(&ModeChange::make)> enter;
    Prepared<longest_modes(&ModeChange::undo)> restore;
    std::optional<Speaker> speaker;
    std::atomic<bool> taken{false};
    std::atomic<int> ending{0};  // the signal that asked the program to end, once the loop has been told
    int wake[2] = {-1, -1};
    std::terminate_handler previous_terminate = nullptr;
};
State state;
// A stack overflow's SIGSEGV finds no room on the program's own stack: its handler runs on this one.
alignas(16) char signal_stack[64 * 1024];
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

void prepare_modes(const TerminalProfile& profile) {
    const auto changes = mode_changes(profile.cursor == CursorControl::linux_console,
                                      profile.glyphs == GlyphSet::dec_graphics, profile.mouse_clicks);
    state.enter = {};
    state.restore = {};
    for (const ModeChange& change : changes) state.enter.append(change.make);
    for (auto change = changes.rbegin(); change != changes.rend(); ++change)
        state.restore.append(change->undo);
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
    if (hung_up(sistema::write_all(state.output, state.enter.bytes, state.enter.length))) hang_up();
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

bool ignored(int number) {
    struct sigaction current {};
    return sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

bool asks_to_end(int number) {
    return std::find(std::begin(asking_signals), std::end(asking_signals), number) !=
           std::end(asking_signals);
}

void end_by(int number) {
    restore();
    signal(number, SIG_DFL);
    raise(number);  // delivered with the default action as soon as the handler returns
}

extern "C" void on_ending_signal(int number) {
    // The first request to end goes to the loop, with the alarm as a fallback; a second, or the alarm, ends
    // the program here and now, by the signal that first asked.
    if (asks_to_end(number) && !ignored(SIGALRM)) {
        int none = 0;
        if (state.ending.compare_exchange_strong(none, number)) {
            notify(ending_event);
            alarm(ending_patience_s);
            return;
        }
    }
    const int asked = state.ending.load();
    end_by(number == SIGALRM && asked != 0 ? asked : number);
}

extern "C" void on_stop(int number) {
    const int saved_errno = errno;
    restore();
    signal(number, SIG_DFL);
    raise(number);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, number);
    pthread_sigmask(SIG_UNBLOCK, &stop,
                    nullptr);  // the program stops here, and goes on from here when continued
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

// The last of the ways out: after everything made since the terminal was taken has gone, a signal that
// asked the program to end does so.
void at_exit() {
    restore();
    if (const int asked = state.ending.load(); asked != 0) end_by(asked);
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
    std::atexit(at_exit);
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
    prepare_modes(profile);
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
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    if (state.taken.exchange(false)) {
        const sistema::Deadline deadline = sistema::Deadline::in(restore_patience_ms);
        if (state.speaker) state.speaker->stop(&deadline);
        sistema::write_all(state.output, state.restore.bytes, state.restore.length, deadline);
        tcsetattr(state.input, TCSANOW, &state.saved);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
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

void end() {
    restore();
    alarm(keeping_patience_s);
    std::exit(128 + state.ending.load());  // the exit's last step ends it by the signal itself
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
            events.ending |= received[i] == ending_event;
        }
    }
    return events;
}

Speaker& speaker() { return *state.speaker; }

}  // namespace console::session
