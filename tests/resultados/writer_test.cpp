/*
 * Drives a Writer against a store kept in memory, which the tests switch between working and
 * failing. Events go in through add, flush tells whether they reached the store, and state shows
 * what waits or was dropped. The store and whatever a callback fills are declared before the
 * writer, because destruction runs in reverse and the writer may still write while it goes.
 */
#include "resultados/writer.h"

#include <gmock/gmock.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <mutex>

#include "store_fixture.h"

namespace store_test {
namespace {

// A store in memory that fails while told to, and keeps the batches it took.
class MemoryStore : public Store {
  public:
    std::string where() const override { return "memoria"; }
    void write(std::span<const Event> batch) override {
        // The writer works on a thread of its own, so this lock keeps its writes apart from the
        // reads in numbers().
        const std::lock_guard lock(mutex);
        // Throws before anything is kept, so a refused batch leaves no trace and its retry is
        // recorded once.
        if (failing) throw StoreError("el disco está lleno");
        batches.emplace_back(batch.begin(), batch.end());
    }
    std::vector<ClassSummary> classes() override { return {}; }
    std::optional<ClassSummary> class_by_id(std::int64_t) override { return {}; }
    std::optional<ClassSummary> class_by_name(std::string_view) override { return {}; }
    std::vector<TopicRow> topics(std::int64_t) override { return {}; }
    std::vector<ShownQuestion> questions(std::int64_t) override { return {}; }
    std::vector<PupilRow> pupils(std::int64_t) override { return {}; }
    ClassChanges class_changes(std::int64_t, std::optional<UnixMillis>) override { return {}; }
    SeatAnswer take_seat(const NameLease&, std::chrono::milliseconds) override { return SeatAnswer::taken; }
    void leave_seat(std::string_view, std::string_view, std::string_view) override {}
    std::size_t renew_seats(std::string_view, const std::vector<std::string>&,
                            std::chrono::milliseconds) override {
        return 0;
    }
    std::vector<NameLease> seats(std::string_view) override { return {}; }
    void bar_name(std::string_view, std::string_view) override {}
    std::vector<std::string> barred_names(std::string_view) override { return {}; }
    std::int64_t delete_class(std::int64_t) override { return 0; }
    std::int64_t delete_pupil(std::string_view, std::optional<std::int64_t>) override { return 0; }
    std::int64_t delete_classes_before(UnixMillis) override { return 0; }

    // Flattens the batches in the order they were written, so a test can check the order of events
    // however they were grouped.
    std::vector<std::int64_t> numbers() {
        const std::lock_guard lock(mutex);
        std::vector<std::int64_t> all;
        for (const auto& batch : batches)
            for (const Event& e : batch) all.push_back(e.id.number);
        return all;
    }

    std::mutex mutex;
    // Atomic because tests flip it without taking the mutex.
    std::atomic<bool> failing = false;
    std::vector<std::vector<Event>> batches;
};

TEST(Writer, EventsThatWaitedForAFailingStoreAreWrittenInOrderWhenItIsBack) {
    MemoryStore store;
    std::vector<bool> failing;
    Writer writer(store, [&](const WriterState& s) { failing.push_back(s.failing); });
    Pupil ana("Ana");
    writer.add(ana.joined());
    ASSERT_TRUE(writer.flush());
    store.failing = true;
    writer.add(ana.shown("¿Una?"));
    writer.add(ana.answer(1, true, 1));
    EXPECT_FALSE(writer.flush());
    const WriterState down = writer.state();
    EXPECT_TRUE(down.failing);
    EXPECT_EQ(down.problem, "el disco está lleno");
    EXPECT_EQ(down.waiting, 2u);
    writer.add(ana.skip());
    EXPECT_FALSE(writer.flush());
    store.failing = false;
    ASSERT_TRUE(writer.flush());
    EXPECT_THAT(store.numbers(), ::testing::ElementsAre(1, 2, 3, 4));
    // Event 1 went alone; 2, 3 and 4 waited through the failed flushes and went together in the
    // second batch.
    EXPECT_EQ(store.batches.size(), 2u);
    // The callback hears of changes only: the first good flush and the second failed one add no
    // entry.
    EXPECT_THAT(failing, ::testing::ElementsAre(true, false));
    EXPECT_EQ(writer.state(), WriterState{});
}

TEST(Writer, AFullQueueDropsWhatComesAndSaysHowMuch) {
    MemoryStore store;
    store.failing = true;
    Writer writer(store);
    Pupil ana("Ana");
    const Event joined = ana.joined();
    // The store refuses everything, so nothing leaves the queue and the same event, added
    // repeatedly, fills it to its limit.
    for (std::size_t k = 0; k < max_waiting_events; ++k) ASSERT_TRUE(writer.add(joined));
    EXPECT_FALSE(writer.add(joined));
    EXPECT_FALSE(writer.add(joined));
    EXPECT_EQ(writer.state().dropped, 2u);
    EXPECT_EQ(writer.state().waiting, max_waiting_events);
}

TEST(Writer, WhatIsLeftIsWrittenOnTheWayOut) {
    MemoryStore store;
    {
        // No flush is called: the end of this scope destroys the writer, which has to write both
        // events before numbers() is read.
        Writer writer(store);
        Pupil ana("Ana");
        writer.add(ana.joined());
        writer.add(ana.shown("¿Una?"));
    }
    EXPECT_THAT(store.numbers(), ::testing::ElementsAre(1, 2));
}

TEST(Writer, ItsThreadLeavesTheTerminalsSignalsToTheQuiz) {
    MemoryStore store;
    // A failure makes the writer report its state, which is how the callback gets to run on the
    // writer's thread.
    store.failing = true;
    std::vector<int> blocked;
    Writer writer(store, [&](const WriterState&) {
        sigset_t mask;
        // With a null set the call changes nothing and only reads the calling thread's mask.
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT})
            if (sigismember(&mask, number) == 1) blocked.push_back(number);
    });
    writer.add(Pupil("Ana").joined());
    writer.flush();
    EXPECT_THAT(blocked, ::testing::ElementsAre(SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT));
    sigset_t mine;
    pthread_sigmask(SIG_BLOCK, nullptr, &mine);
    EXPECT_EQ(sigismember(&mine, SIGTERM), 0) << "the thread that made the writer keeps its own mask";
}

}  // namespace
}  // namespace store_test
