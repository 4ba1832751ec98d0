#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "resultados/pg_store.h"
#include "resultados/shared_class.h"
#include "resultados/writer.h"
#include "store_fixture.h"
#include "test_cluster.h"

// PostgreSQL stopped for ten seconds in the middle of a class, on a cluster of this test's own (stopping the
// one the other tests share would fail them).
namespace store_test {
namespace {

using namespace std::chrono_literals;

// What the writer said, for the test to wait on.
class Changes {
  public:
    void heard(const WriterState& s) {
        const std::lock_guard lock(mutex_);
        failing_ = s.failing;
        ++count_;
        changed_.notify_all();
    }
    // Waits until the writer says it fails (or no longer fails); false if it never does.
    bool wait_until_failing(bool failing) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [&] { return count_ > 0 && failing_ == failing; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool failing_ = false;
    int count_ = 0;
};

TEST(PgOutage, AServerDownForTenSecondsMidClassLosesNothingAndTheWriterSaysSoWhileItLasts) {
    const std::optional<pg_testing::Cluster> cluster = pg_testing::cluster();
    if (!cluster) GTEST_SKIP() << pg_testing::no_cluster;
    const pg_testing::ScratchDatabase database(*cluster);
    auto store = open_pg_store(database.location(), Opening::create);
    Changes changes;
    Writer writer(*store, [&](const WriterState& s) { changes.heard(s); });
    Pupil ana("Ana"), luis("Luis"), eva("Eva");
    for (Event& e : topic_run(ana)) writer.add(std::move(e));
    ASSERT_TRUE(writer.flush());

    cluster->stop();
    const auto stopped = std::chrono::steady_clock::now();
    std::size_t waiting = 0;
    for (Event& e : topic_run(luis)) waiting += writer.add(std::move(e)) ? 1 : 0;
    ASSERT_TRUE(changes.wait_until_failing(true));
    EXPECT_THAT(writer.state().problem, ::testing::HasSubstr("PostgreSQL"));
    // The server stays down ten seconds, as a restart that takes its time would, while the class goes on.
    std::this_thread::sleep_until(stopped + 10s);
    for (Event& e : topic_run(eva)) waiting += writer.add(std::move(e)) ? 1 : 0;
    EXPECT_TRUE(writer.state().failing);
    EXPECT_EQ(writer.state().waiting, waiting);

    cluster->start();
    ASSERT_TRUE(changes.wait_until_failing(false));
    ASSERT_TRUE(writer.flush());
    const std::int64_t id = store->find_class("1.º B")->id;
    const std::vector<PupilRow> pupils = store->pupils(id);
    ASSERT_EQ(pupils.size(), 3u);
    for (const PupilRow& p : pupils) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.topics_done, 1);
        EXPECT_EQ(p.first_try, 1);
        EXPECT_EQ(p.errors, 1);
        EXPECT_EQ(p.skips, 1);
    }
    // In order: every answer found the question it answers, and every skip too.
    EXPECT_EQ(store->questions(id).size(), 9u);
    EXPECT_EQ(store->topics(id).size(), 3u);
}

std::optional<SeatAnswer> taking(SharedClass& server, const std::string& name) {
    std::promise<std::optional<SeatAnswer>> answer;
    server.take_seat(name, name, [&](std::optional<SeatAnswer> taken) { answer.set_value(taken); });
    return answer.get_future().get();
}

std::string seats_of(Store& store) {
    std::vector<std::string> all;
    for (const NameLease& s : store.seats("1.º B")) all.push_back(s.pupil + "@" + s.server);
    std::sort(all.begin(), all.end());
    std::string line;
    for (const std::string& s : all) line += s + " ";
    return line;
}

// What a server did with its seats while PostgreSQL was down is written once it is back, in order: a name
// left meanwhile is free again, one taken meanwhile is held, one expelled is barred, and a seat that lapsed
// meanwhile is taken again.
TEST(PgOutage, SeatChangesMadeWhileTheServerIsDownAreWrittenWhenItIsBack) {
    const std::optional<pg_testing::Cluster> cluster = pg_testing::cluster();
    if (!cluster) GTEST_SKIP() << pg_testing::no_cluster;
    const pg_testing::ScratchDatabase database(*cluster);
    auto store = open_pg_store(database.location(), Opening::create);
    store->write(std::vector<Event>{Pupil("Eva").joined()});
    SharedClass a(database.location(), "1.º B", "A");
    ASSERT_EQ(taking(a, "ana"), SeatAnswer::taken);
    ASSERT_EQ(taking(a, "rosa"), SeatAnswer::taken);

    cluster->stop();
    a.leave_seat("ana");
    a.bar_name("eva");
    EXPECT_EQ(taking(a, "luis"), std::nullopt) << "the pupil comes in all the same";
    // The three changes wait; a round that failed meanwhile also has Rosa's seat to take again.
    EXPECT_GE(a.waiting(), 3u);
    EXPECT_LE(a.waiting(), 4u);
    cluster->start();
    // Rosa's seat lapsed while the server was down, and another server swept it.
    resultados::pg::Connection(database.location()).exec("DELETE FROM trivelmandusa.asientos");

    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (seats_of(*store) != "luis@A rosa@A " && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(seats_of(*store), "luis@A rosa@A ");
    EXPECT_EQ(a.waiting(), 0u);
    EXPECT_EQ(store->take_seat({"1.º B", "ana", "Ana", "B", true}, seat_lease), SeatAnswer::taken);
    EXPECT_EQ(store->take_seat({"1.º B", "eva", "Eva", "B", true}, seat_lease), SeatAnswer::barred);
}

}  // namespace
}  // namespace store_test
