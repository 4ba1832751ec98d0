#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "resultados/events.h"
#include "resultados/store.h"
#include "sistema/worker_thread.h"

namespace resultados {

// The events that wait in memory at most, written or not: about two hours of a full classroom's answers while
// the store is away, and a few tens of megabytes at worst.
inline constexpr std::size_t max_waiting_events = 200'000;
// Events are written together, at most this long after they came.
inline constexpr std::chrono::milliseconds batch_interval{250};
// The store is looked after this often, with events or without (its file removed is put back): see tend().
inline constexpr std::chrono::milliseconds tend_interval{1000};

struct WriterState {
    bool failing = false;
    std::string problem;  // the store's last message while it fails
    std::size_t waiting = 0;
    std::uint64_t dropped = 0;  // events that found the queue full
    friend bool operator==(const WriterState&, const WriterState&) = default;
};

// The store's one writer: a thread of its own that writes what is queued in batches, one transaction each,
// so that whoever adds an event never waits on the disk. While the store fails, events are kept, in order,
// and written when it is back.
class Writer {
  public:
    // on_change hears, on the writer's thread, when the store starts or stops failing; on_notice, what the
    // store's care had to do (its file put back, say) or could not do.
    explicit Writer(Store& store, std::function<void(const WriterState&)> on_change = {},
                    std::function<void(const std::string&)> on_notice = {});
    // Makes one last try at what is left, then stops.
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // False when the queue is full and the event was dropped.
    bool add(Event event);
    // Writes everything added so far, now, and waits for that try: true when it is all in the store.
    bool flush();
    WriterState state() const;

  private:
    void run();
    bool due(std::chrono::steady_clock::time_point now) const;
    void write_once(std::unique_lock<std::mutex>& lock);
    void tend(std::unique_lock<std::mutex>& lock);

    Store& store_;
    std::function<void(const WriterState&)> on_change_;
    std::function<void(const std::string&)> on_notice_;
    std::string last_notice_;  // a failure to look after the store is told once, not each time
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable tried_;
    std::deque<Event> queue_;
    std::size_t in_flight_ = 0;
    std::uint64_t added_ = 0;    // events accepted so far
    std::uint64_t written_ = 0;  // of them, written
    std::uint64_t tries_ = 0;
    std::uint64_t flush_wanted_ = 0;  // tries_ must pass this for a flush
    std::chrono::steady_clock::time_point next_write_{};
    std::chrono::steady_clock::time_point next_tend_{};
    bool stopping_ = false;
    WriterState state_;
    sistema::WorkerThread thread_;  // its last try needs everything above
};

}  // namespace resultados
