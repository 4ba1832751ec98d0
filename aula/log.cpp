/*
 * Callers append lines to a bounded queue, or replace the one pending status, under a mutex; a
 * writer thread takes them out in batches and writes them with the mutex released. The writer
 * holds its own reference to this shared state, which can therefore outlive the Log. Closing
 * raises a flag, wakes the writer and waits briefly for it to finish what is pending.
 */
#include "aula/log.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "sistema/numbers.h"
#include "sistema/write_all.h"

namespace aula {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t queue_limit = 256;
constexpr std::chrono::milliseconds status_interval{250};
constexpr std::chrono::milliseconds closing_grace{500};

struct Line {
    int descriptor;
    std::string text;
};

}  // namespace

struct Log::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Line> lines;
    std::optional<std::string> status;  // a status not yet shown on the terminal
    // Lines refused since the writer last took this count.
    long dropped = 0;
    bool closing = false;
    bool done = false;
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;

    void add(int descriptor, std::string text) {
        {
            const std::lock_guard lock(mutex);
            // With 256 lines queued the new one is dropped, and those already waiting keep their
            // order.
            if (lines.size() >= queue_limit) {
                ++dropped;
                return;
            }
            lines.push_back({descriptor, std::move(text)});
        }
        changed.notify_one();
    }

    // The writer: everything it writes may block for as long as the console does not drain.
    void write() {
        std::unique_lock lock(mutex);
        Clock::time_point next_status{};
        bool status_shown = false;
        std::string last_status;  // shown again below the lines that pushed it up
        for (;;) {
            // A status is due from 250 ms after the last one shown, or at once when closing.
            const auto status_due = [&] { return status && (closing || Clock::now() >= next_status); };
            changed.wait_until(lock, status ? next_status : Clock::time_point::max(),
                               [&] { return !lines.empty() || dropped > 0 || status_due() || closing; });
            // Closing alone does not end the loop: queued lines, the dropped count and a pending
            // status go out first.
            if (closing && lines.empty() && dropped == 0 && !status) break;
            std::deque<Line> batch;
            // Swapping empties the queue in one step, so callers wait for the mutex only this long
            // and not for the console.
            batch.swap(lines);
            const long lost = std::exchange(dropped, 0);
            std::optional<std::string> shown;
            if (status_due()) shown = std::exchange(status, std::nullopt);
            if (!shown && !batch.empty() && terminal && !last_status.empty()) shown = last_status;
            lock.unlock();
            try {
                // A status leaves the cursor on its own line, so that line is ended before others
                // follow.
                if (!batch.empty() && status_shown) put(STDOUT_FILENO, "\n");
                if (!batch.empty()) status_shown = false;
                for (const Line& line : batch) put(line.descriptor, line.text + "\n");
                if (lost > 0)
                    put(STDOUT_FILENO, "... " + sistema::grouped(lost) +
                                           (lost == 1 ? " línea no mostrada\n" : " líneas no mostradas\n"));
                if (shown) {
                    // The carriage return goes back over the previous status, and the spaces erase
                    // up to three characters left from a longer one.
                    put(STDOUT_FILENO, "\r" + *shown + "   ");
                    status_shown = true;
                    last_status = *shown;
                    next_status = Clock::now() + status_interval;
                }
            } catch (const std::exception&) {
                // A line that could not be made (memory) is lost, not the console: it goes on with the next.
            }
            lock.lock();
        }
        if (status_shown) put(STDOUT_FILENO, "\n");
        // Set with the mutex held, as the destructor's wait reads it under the same mutex.
        done = true;
        changed.notify_all();
    }

    static void put(int descriptor, const std::string& text) {
        [[maybe_unused]] const int error = sistema::write_all(descriptor, text.data(), text.size());
    }
};

Log::Log()
    : shared_(std::make_shared<Shared>()),
      writer_([shared = shared_](std::stop_token) { shared->write(); }) {}

Log::~Log() {
    std::unique_lock lock(shared_->mutex);
    shared_->closing = true;
    shared_->changed.notify_all();
    // The wait releases the mutex, which the writer needs to take the last lines and set done.
    const bool done = shared_->changed.wait_for(lock, closing_grace, [&] { return shared_->done; });
    lock.unlock();
    // A writer stuck on a console that does not drain keeps what it writes alive, and is left behind.
    if (done)
        writer_.stop();
    else
        writer_.let_go();
}

void Log::out(std::string line) { shared_->add(STDOUT_FILENO, std::move(line)); }

void Log::error(std::string line) { shared_->add(STDERR_FILENO, std::move(line)); }

void Log::status(std::string line) {
    // Off a terminal a status is an ordinary queued line, and may be dropped like one.
    if (!shared_->terminal) return out(std::move(line));
    {
        const std::lock_guard lock(shared_->mutex);
        // Overwrites a status not yet shown: of several in a row, the writer sees the latest.
        shared_->status = std::move(line);
    }
    shared_->changed.notify_one();
}

}  // namespace aula
