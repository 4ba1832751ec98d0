#include "resultados/writer.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace resultados {

Writer::Writer(Store& store, std::function<void(const WriterState&)> on_change,
               std::function<void(const std::string&)> on_notice)
    : store_(store),
      on_change_(std::move(on_change)),
      on_notice_(std::move(on_notice)),
      next_tend_(std::chrono::steady_clock::now() + tend_interval),
      thread_([this](std::stop_token) { run(); }) {}

Writer::~Writer() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.stop();
}

bool Writer::add(Event event) {
    bool first = false;
    {
        const std::lock_guard lock(mutex_);
        if (queue_.size() + in_flight_ >= max_waiting_events) {
            ++state_.dropped;
            return false;
        }
        first = queue_.empty();
        queue_.push_back(std::move(event));
        ++added_;
    }
    // Only the first event of a batch wakes the thread: it then sleeps until the batch is due, whatever
    // else comes, so a busy class costs one wake-up a batch rather than one an event.
    if (first) wake_.notify_one();
    return true;
}

bool Writer::flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = added_;
    if (written_ >= target) return true;
    const std::uint64_t after = tries_ + (in_flight_ > 0 ? 1 : 0);
    flush_wanted_ = after + 1;
    wake_.notify_one();
    tried_.wait(lock, [&] { return tries_ > after || written_ >= target; });
    return written_ >= target;
}

WriterState Writer::state() const {
    const std::lock_guard lock(mutex_);
    WriterState s = state_;
    s.waiting = queue_.size() + in_flight_;
    return s;
}

bool Writer::due(std::chrono::steady_clock::time_point now) const {
    return !queue_.empty() && (stopping_ || flush_wanted_ > tries_ || now >= next_write_);
}

void Writer::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // Before a batch that a flush or the end waits for, the store is where it should be.
        if (stopping_ || flush_wanted_ > tries_ || now >= next_tend_) tend(lock);
        if (queue_.empty()) {
            if (stopping_) return;
            const bool woken =
                wake_.wait_until(lock, next_tend_, [&] { return stopping_ || !queue_.empty(); });
            // The first event after a quiet spell waits for those that come with it.
            if (woken && !stopping_)
                next_write_ = std::max(next_write_, std::chrono::steady_clock::now() + batch_interval);
            continue;
        }
        if (!due(std::chrono::steady_clock::now())) {
            wake_.wait_until(lock, std::min(next_write_, next_tend_),
                             [&] { return due(std::chrono::steady_clock::now()); });
            continue;
        }
        const bool last = stopping_;
        write_once(lock);
        if (last) return;
    }
}

void Writer::tend(std::unique_lock<std::mutex>& lock) {
    next_tend_ = std::chrono::steady_clock::now() + tend_interval;
    lock.unlock();
    std::string notice;
    try {
        notice = store_.tend();
    } catch (const StoreError& error) {
        notice = std::string("no se ha podido poner a salvo el almacén de resultados: ") + error.what();
    }
    lock.lock();
    if (notice.empty() || notice == last_notice_) {
        if (notice.empty()) last_notice_.clear();
        return;
    }
    last_notice_ = notice;
    if (!on_notice_) return;
    lock.unlock();
    on_notice_(notice);
    lock.lock();
}

void Writer::write_once(std::unique_lock<std::mutex>& lock) {
    std::vector<Event> batch(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    in_flight_ = batch.size();
    lock.unlock();
    std::string problem;
    try {
        store_.write(batch);
    } catch (const StoreError& error) {
        problem = error.what();
    } catch (const std::exception& error) {
        // Not the store's own failure (memory, say): the batch is kept and tried again all the same.
        problem = std::string("no se ha podido guardar un lote (") + error.what() + ")";
    }
    lock.lock();
    in_flight_ = 0;
    const bool was_failing = state_.failing;
    if (problem.empty()) {
        written_ += batch.size();
    } else {
        // Back in front of what came meanwhile, in their order.
        queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin()),
                      std::make_move_iterator(batch.end()));
    }
    state_.failing = !problem.empty();
    state_.problem = problem;
    // Heard before a flush returns, so whoever flushed knows the store's state has been told.
    if (on_change_ && was_failing != state_.failing) {
        WriterState now = state_;
        now.waiting = queue_.size();
        lock.unlock();
        on_change_(now);
        lock.lock();
    }
    ++tries_;
    next_write_ = std::chrono::steady_clock::now() + batch_interval;
    tried_.notify_all();
}

}  // namespace resultados
