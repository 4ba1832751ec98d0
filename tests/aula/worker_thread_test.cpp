/*
 * Runs a worker whose body records its own signal mask and then waits on a condition nobody
 * notifies, so that only the stop request can end it.
 */
#include "sistema/worker_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>

namespace {

// A worker never takes the terminal's signals from the main thread, and a stop wakes it from its wait.
TEST(WorkerThread, RunsWithEverySignalBlockedAndStopsFromItsWait) {
    std::mutex mutex;
    // The wait overload that takes a stop token exists only in the _any variant.
    std::condition_variable_any wake;
    std::atomic<bool> interrupt_blocked = false;
    std::atomic<bool> returned = false;
    {
        sistema::WorkerThread worker([&](std::stop_token stop) {
            sigset_t mask;
            // With a null new set, SIG_BLOCK is ignored and the call just reads the current mask.
            pthread_sigmask(SIG_BLOCK, nullptr, &mask);
            interrupt_blocked = sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1;
            std::unique_lock lock(mutex);
            wake.wait(lock, stop, [] { return false; });
            returned = true;
        });
        worker.stop();
        // Checked before the worker leaves scope, so stop() itself must wait for the body to
        // finish.
        EXPECT_TRUE(returned);
    }
    EXPECT_TRUE(interrupt_blocked);
    sigset_t own;
    pthread_sigmask(SIG_BLOCK, nullptr, &own);
    EXPECT_EQ(sigismember(&own, SIGINT), 0) << "the starting thread keeps its own mask";
}

}  // namespace
