/*
 * Runs a program in a pseudo-terminal and keeps a timed record of what it prints. The constructor
 * forks the child, and from then on output reaches the parent only through read_some, which stamps
 * each chunk, appends it to output_ and feeds it to the screen model. Nothing reads in the
 * background, so the waiting methods do the reading, and the queries by time see only what those
 * have already read.
 */
#include "pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

PtySession::PtySession(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    started_ = Clock::now();
    child_ = forkpty(&master_, nullptr, nullptr, &size);
    if (child_ == 0) {
        setenv("TERM", "xterm-256color", 1);
        unsetenv("COLORTERM");
        unsetenv("STY");
        // putenv keeps the pointer instead of copying, so the strings must live until execvp
        // replaces the process image.
        for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
        std::vector<char*> arguments;
        for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        execvp(arguments[0], arguments.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers
        // inherited from the parent.
        _exit(127);
    }
}

PtySession::~PtySession() {
    kill();
    if (master_ >= 0) close(master_);
}

void PtySession::kill() {
    if (child_ <= 0) return;
    ::kill(child_, SIGKILL);
    // Reaping leaves no zombie, and child_ = -1 makes a second call, such as the destructor's, do
    // nothing.
    waitpid(child_, nullptr, 0);
    child_ = -1;
}

PtySession::Time PtySession::type(std::string_view bytes) {
    // Taken before the write, so a measured delay includes the write itself.
    const Time at = Clock::now();
    [[maybe_unused]] const ssize_t written = write(master_, bytes.data(), bytes.size());
    return at;
}

bool PtySession::read_some(std::chrono::milliseconds timeout) {
    pollfd watched{master_, POLLIN, 0};
    if (poll(&watched, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char bytes[65536];
    const ssize_t count = read(master_, bytes, sizeof bytes);
    if (count <= 0) return false;
    const Time arrival = Clock::now();
    output_.append(bytes, static_cast<std::size_t>(count));
    chunks_.push_back(Chunk{arrival, output_.size()});
    model_.feed(std::string_view(bytes, static_cast<std::size_t>(count)));
    return true;
}

std::optional<PtySession::Time> PtySession::wait_for(const std::function<bool(const TerminalModel&)>& shown,
                                                     std::chrono::milliseconds limit) {
    const Time deadline = Clock::now() + limit;
    while (!shown(model_)) {
        // Rounded down to whole milliseconds: with 0.7 ms left the wait is over.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        read_some(left);
    }
    // If the screen already matched, this is the last chunk's arrival, which may precede the call.
    if (chunks_.empty()) return started_;
    return chunks_.back().arrival;
}

std::optional<PtySession::Time> PtySession::first_output_after(Time since) const {
    for (const Chunk& chunk : chunks_) {
        if (chunk.arrival >= since) return chunk.arrival;
    }
    return std::nullopt;
}

std::optional<PtySession::Time> PtySession::first_byte_after(Time since, char byte) const {
    std::size_t begin = 0;
    for (const Chunk& chunk : chunks_) {
        // With chunks ending at 10 and 25 and the byte at 18, the first chunk fails (18 is not
        // below 10) and the second matches. A byte not found gives npos, which is below no end.
        if (chunk.arrival >= since && output_.find(byte, begin) < chunk.end) return chunk.arrival;
        begin = chunk.end;
    }
    return std::nullopt;
}

void PtySession::drain(std::chrono::milliseconds quiet) {
    while (read_some(quiet)) {
    }
}

std::optional<PtySession::Ending> PtySession::wait_for_exit(std::chrono::milliseconds limit) {
    const Time deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        int status = 0;
        rusage usage{};
        const pid_t ended = wait4(child_, &status, WNOHANG, &usage);
        if (ended == child_) {
            child_ = -1;
            // Death by a signal is reported the way shells do: SIGKILL, 9, gives 137.
            return Ending{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss};
        }
        // Reading on while waiting keeps the program from blocking on a full terminal buffer
        // before it can exit.
        read_some(std::chrono::milliseconds{5});
    }
    return std::nullopt;
}

std::vector<PtySession::Time> PtySession::arrivals() const {
    std::vector<Time> times;
    for (const Chunk& chunk : chunks_) times.push_back(chunk.arrival);
    return times;
}
