#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_model.h"

// The real program in an 80 x 25 pseudo-terminal, as a person's terminal would run it: keys go in, every
// byte that comes out is timed and replayed through a terminal model, so a measurement can wait for what
// a person would see.
class PtySession {
  public:
    using Clock = std::chrono::steady_clock;
    using Time = Clock::time_point;

    // Starts argv[0] with TERM=xterm-256color and COLORTERM unset; `started` is taken just before the fork.
    explicit PtySession(const std::vector<std::string>& argv,
                        const std::vector<std::string>& environment = {});
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    Time started() const { return started_; }
    Time type(std::string_view bytes);
    // Reads until the screen satisfies `shown` and returns when the bytes that made it so arrived; nothing
    // when `limit` passes first.
    std::optional<Time> wait_for(const std::function<bool(const TerminalModel&)>& shown,
                                 std::chrono::milliseconds limit = std::chrono::seconds{10});
    // When the first byte written after `since` arrived, if any has.
    std::optional<Time> first_output_after(Time since) const;
    std::optional<Time> first_byte_after(Time since, char byte) const;
    void drain(std::chrono::milliseconds quiet);
    // Waits for the program to end; its exit status and its peak resident set in KiB.
    struct Ending {
        int status;
        long peak_rss_kib;
    };
    std::optional<Ending> wait_for_exit(std::chrono::milliseconds limit = std::chrono::seconds{10});
    void kill();

    std::vector<Time> arrivals() const;
    const TerminalModel& screen() const { return model_; }
    const std::string& output() const { return output_; }

  private:
    struct Chunk {
        Time arrival;
        std::size_t end;  // offset in output_ after this chunk
    };
    bool read_some(std::chrono::milliseconds timeout);

    pid_t child_ = -1;
    int master_ = -1;
    Time started_;
    TerminalModel model_;
    std::string output_;
    std::vector<Chunk> chunks_;
};
