/*
 * Checks which connection a ConnectionTable gives up when one more puts it over its total limit or
 * its limit per address. Each test fills a small table in a chosen order, marks some connections
 * as idle, live or introducing, and then adds one too many. The callbacks given to the table
 * append names to a list, which shows who was closed and in what order.
 */
#include "aula/connections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using aula::ConnectionTable;

// A table whose connections say when they are closed to make room.
struct Table {
    explicit Table(int in_all, int per_address) : table(in_all, per_address) {}
    // The callback holds this, so a Table must stay where it was built while its connections can
    // still be closed.
    ConnectionTable::Id add(const std::string& name, const std::string& address = "10.0.0.7") {
        return table.add(address, true, [this, name] { closed.push_back(name); });
    }
    ConnectionTable table;
    std::vector<std::string> closed;
};

TEST(ConnectionTable, MakesRoomWithTheOldestIdleConnectionBeforeOneMidRequest) {
    Table t(100, 3);
    t.add("loading");
    const auto kept_alive = t.add("kept alive");
    t.add("loading too");
    t.table.set_idle(kept_alive, true);
    t.add("new");
    EXPECT_EQ(t.closed, (std::vector<std::string>{"kept alive"}));
    t.add("newer");
    EXPECT_EQ(t.closed, (std::vector<std::string>{"kept alive", "loading"})) << "with none idle, the oldest";
}

TEST(ConnectionTable, NeverClosesALiveSessionNorAnotherComputersConnection) {
    Table t(3, 2);
    const auto session = t.add("session");
    t.table.set_live(session, true);
    t.add("other computer", "10.0.0.8");
    t.add("waiting");
    t.add("second waiting");
    EXPECT_TRUE(t.closed.empty()) << "two waiting from this computer, three in all, the session aside";
    t.add("third waiting");
    EXPECT_EQ(t.closed, (std::vector<std::string>{"waiting"}));
    // Its address has only two, but four now count in all against three, so the oldest of those
    // goes.
    t.add("from the other", "10.0.0.8");
    EXPECT_EQ(t.closed, (std::vector<std::string>{"waiting", "other computer"}));
}

TEST(ConnectionTable, APageIntroducingItsPupilIsClosedAfterEveryUnfinishedRequest) {
    Table t(3, 16);
    t.table.set_introducing(t.add("phone", "10.0.0.1"), true);
    t.add("request 1", "10.0.0.2");
    t.add("request 2", "10.0.0.3");
    t.add("request 3", "10.0.0.4");
    t.add("request 4", "10.0.0.5");
    EXPECT_EQ(t.closed, (std::vector<std::string>{"request 1", "request 2"}))
        << "the phone is older, yet stays";
    // This arrival closes request 3, which leaves request 4 as the only unmarked connection once
    // this one is marked.
    const ConnectionTable::Id introduced = t.add("phone 2", "10.0.0.6");
    t.table.set_introducing(introduced, true);
    t.add("request 5", "10.0.0.7");
    EXPECT_EQ(t.closed.back(), "request 4");
    t.table.set_introducing(introduced, false);  // its time is over: it waits like any other
    t.add("request 6", "10.0.0.8");
    EXPECT_EQ(t.closed.back(), "phone 2");
}

TEST(ConnectionTable, AProxysConnectionCountsAsTheComputerItsRequestIsFor) {
    Table t(100, 2);
    std::vector<ConnectionTable::Id> from_proxy;
    for (const char* name : {"a", "b", "c", "d"})
        from_proxy.push_back(t.table.add("127.0.0.1", false, [&t, name] { t.closed.push_back(name); }));
    EXPECT_TRUE(t.closed.empty()) << "the proxy is everyone: no cap of one computer";
    t.table.set_introducing(from_proxy[0], true);
    // These make three for 10.0.0.7. The oldest, a, is introducing, so b goes and a and c stay
    // until e arrives.
    for (std::size_t i = 0; i < 3; ++i) t.table.forwarded_for(from_proxy[i], "10.0.0.7");
    EXPECT_EQ(t.closed, std::vector<std::string>{"b"}) << "that computer's oldest unfinished request";
    t.table.forwarded_for(from_proxy[3], "10.0.0.8");
    t.table.forwarded_for(from_proxy[3], "10.0.0.8");
    EXPECT_EQ(t.closed.size(), 1u);
    t.add("e", "10.0.0.7");
    EXPECT_EQ(t.closed.back(), "c");
}

}  // namespace
