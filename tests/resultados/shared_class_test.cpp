#include "resultados/shared_class.h"

#include <gmock/gmock.h>

#include <future>

#include "store_kinds.h"

// Two servers of one class on one store, as the teacher's page on either of them sees it.
namespace store_test {
namespace {

class SharedClasses : public ::testing::TestWithParam<StoreKind> {
  protected:
    void SetUp() override {
        place = GetParam().make();
        if (place == nullptr) GTEST_SKIP() << GetParam().why;
    }
    std::unique_ptr<StorePlace> place;
};

std::string pupils_of(const ClassSnapshot& snapshot) {
    std::string all;
    for (const PupilRow& p : snapshot.pupils) all += p.name + ":" + std::to_string(p.first_try) + " ";
    return all;
}

std::string seats_of(const ClassSnapshot& snapshot) {
    std::string all;
    for (const Seat& s : snapshot.seats) all += s.pupil + "@" + s.server + " ";
    return all;
}

TEST_P(SharedClasses, EachServerReadsTheWholeClassAndRenewsOnlyItsOwnSeats) {
    auto a = open_store(place->location(), Opening::create);
    auto b = open_store(place->location(), Opening::create);
    Pupil ana("Ana"), luis("Luis");
    a->write(std::vector<Event>{ana.started(""), ana.joined(), ana.shown("¿Una?"), ana.answer(1, true, 1)});
    b->write(std::vector<Event>{luis.joined()});
    ASSERT_TRUE(a->take_seat({"1.º B", "ana", "Ana", "A", true, 20'000}, 1'000));
    ASSERT_TRUE(b->take_seat({"1.º B", "luis", "Luis", "B", true, 20'000}, 1'000));

    const ClassSnapshot read = read_shared_class(*b, "1.º B", "B", 10'000);
    EXPECT_EQ(pupils_of(read), "Ana:1 Luis:0 ");
    EXPECT_EQ(seats_of(read), "Ana@A Luis@B ");
    EXPECT_EQ(read.seats[0].until, 20'000);
    EXPECT_EQ(read.seats[1].until, 10'000 + seat_lease);
    EXPECT_EQ(read.read, 10'000);

    // A server alone in a class not yet written sees its own seats.
    EXPECT_EQ(seats_of(read_shared_class(*a, "2.º A", "A", 10'000)), "");
}

std::optional<bool> taking(SharedClass& server, const std::string& name) {
    std::promise<std::optional<bool>> answer;
    server.take_seat(name, name, [&](std::optional<bool> taken) { answer.set_value(taken); });
    return answer.get_future().get();
}

TEST_P(SharedClasses, ANameLeftOnOneServerMayBeTakenOnAnother) {
    const auto now = [] { return UnixMillis{1'000'000}; };
    SharedClass a(place->location(), "1.º B", "A", now), b(place->location(), "1.º B", "B", now);
    EXPECT_EQ(taking(a, "ana"), true);
    EXPECT_EQ(taking(b, "ana"), false);
    a.leave_seat("ana");
    // Asked after the leave on the same thread, so answered after it.
    EXPECT_EQ(taking(a, "luis"), true);
    EXPECT_EQ(taking(b, "ana"), true);
}

INSTANTIATE_TEST_SUITE_P(, SharedClasses, ::testing::Values(sqlite_kind, postgresql_kind),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SharedClass, AStoreThatCannotBeOpenedAnswersNoSeat) {
    SharedClass server("/proc/no-hay/resultados.sqlite", "1.º B", "A", [] { return UnixMillis{1'000}; });
    EXPECT_EQ(taking(server, "ana"), std::nullopt);
}

}  // namespace
}  // namespace store_test
