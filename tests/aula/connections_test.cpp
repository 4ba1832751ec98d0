#include "aula/connections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using aula::ConnectionTable;

// A table whose connections say when they are closed to make room.
struct Table {
    explicit Table(int in_all, int per_address) : table(in_all, per_address) {}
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
    t.add("from the other", "10.0.0.8");
    EXPECT_EQ(t.closed, (std::vector<std::string>{"waiting", "other computer"}));
}

}  // namespace
