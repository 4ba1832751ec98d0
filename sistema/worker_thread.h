#pragma once

#include <functional>
#include <stop_token>
#include <thread>

namespace sistema {

// A worker's thread of its own (the store's writer, the shared class, the teacher's reports, the console's
// lines; aula/THREADS.md): started with every signal blocked, so that the terminal's signals reach the
// main thread, whose handlers give the terminal back or end the class; asked to stop through its
// stop_token (which a std::condition_variable_any wait hears); joined when it goes, at the latest as it is
// destroyed, so it is declared after everything its body uses.
class WorkerThread {
  public:
    explicit WorkerThread(std::function<void(std::stop_token)> body);

    // Asks the body to stop, then waits for it to return.
    void stop() {
        thread_.request_stop();
        if (thread_.joinable()) thread_.join();
    }
    // Asks the body to stop and does not wait: for a body stuck on a descriptor that may never drain, which
    // keeps alive what it uses.
    void let_go() {
        thread_.request_stop();
        if (thread_.joinable()) thread_.detach();
    }

  private:
    std::jthread thread_;
};

}  // namespace sistema
