#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "aula/beast.h"

namespace aula {

// An I/O thread of its own for some of the pupils' sessions. Sessions are spread over a few lanes so that
// one class's keys use several cores; each session, and each seat, runs on one lane only (aula/THREADS.md).
class Lane {
    // Its services can be shut down (every pending handler destroyed) before any lane is destroyed.
    struct Context : names::net::io_context {
        using names::net::execution_context::shutdown;
        using names::net::io_context::io_context;
    };

  public:
    Lane();
    ~Lane() { stop(); }
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    names::net::io_context& io() { return io_; }
    // The pages it holds now, to choose the least busy lane for the next one.
    int pages() const { return pages_.load(std::memory_order_relaxed); }
    void page_came() { pages_.fetch_add(1, std::memory_order_relaxed); }
    void page_went() { pages_.fetch_sub(1, std::memory_order_relaxed); }

    // Stops the thread; what is still pending stays, to be destroyed by shut_down.
    void stop();
    // Destroys what is still pending. A handler may hold a session or a seat of another lane, whose
    // sockets and timers need that lane still there: every lane is stopped, then every lane shut down,
    // before any is destroyed.
    void shut_down() { io_.shutdown(); }

  private:
    std::atomic<int> pages_{0};
    Context io_{1};
    names::net::executor_work_guard<names::net::io_context::executor_type> work_;
    std::thread thread_;
};

class Lanes {
  public:
    explicit Lanes(int count);
    // As many as asked, or one for every two cores it may run on, at most four: the other cores run the
    // pupils' quizzes.
    static int count(int asked);

    Lane& least_busy();
    void stop();

  private:
    std::vector<std::unique_ptr<Lane>> lanes_;
};

// Runs f(object) on the object's own thread: at once when the caller is on it, posted otherwise. The
// handler holds the object.
template <typename Object, typename F>
void on_its_lane(const std::shared_ptr<Object>& object, F f) {
    auto executor = object->executor();
    names::net::dispatch(executor, [object, f = std::move(f)]() mutable { f(*object); });
}

}  // namespace aula
