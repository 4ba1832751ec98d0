#include "sistema/worker_thread.h"

#include <pthread.h>

#include <csignal>
#include <utility>

namespace sistema {

namespace {

// Blocks every signal in the calling thread while it lives, so that a thread started meanwhile inherits
// the mask; the caller's own mask comes back after.
class SignalsBlocked {
  public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

  private:
    sigset_t previous_;
};

std::jthread started(std::function<void(std::stop_token)> body) {
    const SignalsBlocked blocked;
    return std::jthread(std::move(body));
}

}  // namespace

WorkerThread::WorkerThread(std::function<void(std::stop_token)> body) : thread_(started(std::move(body))) {}

}  // namespace sistema
