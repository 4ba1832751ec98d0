#pragma once

#include <memory>
#include <string>

#include "sistema/worker_thread.h"

namespace aula {

// The server's lines for the teacher's terminal or a log, written by a thread of their own (aula/THREADS.md),
// so that a console that does not drain (Ctrl+S, a pipe nobody reads) never stops the classroom: past a
// bounded queue, lines are dropped and counted, and the count is said once the console takes lines again.
class Log {
  public:
    Log();
    // Leaves the writer a moment to write what is queued; a writer still stuck then is left behind.
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void out(std::string line);    // a line on standard output (without its newline)
    void error(std::string line);  // a line on standard error
    // The classroom's status: on a terminal, one line rewritten in place a few times a second at most;
    // in a log, a line each time.
    void status(std::string line);

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
    sistema::WorkerThread writer_;
};

}  // namespace aula
