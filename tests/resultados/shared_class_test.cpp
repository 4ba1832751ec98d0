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
    for (const NameLease& s : snapshot.seats) all += s.pupil + "@" + s.server + " ";
    return all;
}

TEST_P(SharedClasses, EachServerReadsTheWholeClass) {
    auto a = open_store(place->location(), Opening::create);
    auto b = open_store(place->location(), Opening::create);
    Pupil ana("Ana"), luis("Luis");
    a->write(std::vector<Event>{ana.started(""), ana.joined(), ana.shown("¿Una?"), ana.answer(1, true, 1)});
    b->write(std::vector<Event>{luis.joined()});
    ASSERT_EQ(a->take_seat({"1.º B", "ana", "Ana", "A", true}, seat_lease), SeatAnswer::taken);
    ASSERT_EQ(b->take_seat({"1.º B", "luis", "Luis", "B", true}, seat_lease), SeatAnswer::taken);
    a->bar_name("1.º B", "eva");

    const ClassSnapshot read = read_shared_class(*b, "1.º B");
    EXPECT_EQ(pupils_of(read), "Ana:1 Luis:0 ");
    EXPECT_EQ(seats_of(read), "Ana@A Luis@B ");
    EXPECT_THAT(read.barred, ::testing::ElementsAre("eva"));
    EXPECT_EQ(read.questions.size(), 1u);

    // A server alone in a class not yet written sees its own seats.
    EXPECT_EQ(seats_of(read_shared_class(*a, "2.º A")), "");
}

// Everything a snapshot holds of the pupils and their questions, to compare two readings.
std::string whole(const ClassSnapshot& s) {
    std::string all;
    for (const PupilRow& p : s.pupils)
        all += p.name + " " + std::to_string(p.topics_done) + "/" + std::to_string(p.first_try) + "/" +
               std::to_string(p.errors) + "/" + std::to_string(p.skips) + " " + p.question + "@" +
               std::to_string(p.last_seen) + "\n";
    for (const ShownQuestion& q : s.questions) {
        all += q.pupil + " " + q.text + (q.skipped ? " saltada" : "") + ":";
        for (const AnswerRecord& a : q.answers)
            all += " " + std::to_string(a.attempt) + "=" + std::to_string(a.option) + (a.right ? "+" : "-");
        all += "\n";
    }
    return all;
}

// A reading kept up to date asks only for the rows written since the last one, and ends up with what one
// reading of the whole class has: answers and a skip to a question read before, a topic, a pupil come since.
TEST_P(SharedClasses, AReadingKeptUpToDateSeesWhatAWholeReadingSeesAndAsksOnlyForWhatIsNew) {
    auto a = open_store(place->location(), Opening::create);
    auto b = open_store(place->location(), Opening::create);
    Pupil ana("Ana"), luis("Luis"), eva("Eva");
    a->write(std::vector<Event>{ana.joined(), ana.shown("¿Una?"), ana.answer(0, false, 1), luis.joined(),
                                luis.shown("¿Otra?")});
    ClassReading kept(std::chrono::milliseconds{0});
    kept.read(*b, "1.º B");
    const std::int64_t id = b->classes().at(0).id;
    const UnixMillis first = b->class_changes(id, std::nullopt).read_at;
    // The database's clock counts milliseconds: the rows after are written in a later one than those before.
    while (b->class_changes(id, first).read_at == first) {
    }
    a->write(std::vector<Event>{ana.answer(1, true, 2), luis.skip(), luis.done(0, 1, 0, 1), eva.joined(),
                                eva.shown("¿Una?"), eva.answer(1, true, 1)});

    const ClassChanges since = b->class_changes(id, first + 1);
    EXPECT_EQ(since.answers.size(), 2u) << "Ana's second try and Eva's";
    EXPECT_EQ(since.shown.size(), 2u) << "Luis's question, skipped, and Eva's";
    EXPECT_EQ(since.topics.size(), 1u);
    const ClassSnapshot updated = kept.read(*b, "1.º B");
    EXPECT_EQ(whole(updated), whole(read_shared_class(*b, "1.º B")));
    EXPECT_THAT(whole(updated), ::testing::HasSubstr("Ana ¿Una?: 1=0- 2=1+"));
    EXPECT_THAT(whole(updated), ::testing::HasSubstr("Luis 1/0/0/1"));

    // A pupil deleted meanwhile goes from the reading kept too, the questions shown to them with them.
    a->delete_pupil("Luis", std::nullopt);
    EXPECT_EQ(whole(kept.read(*b, "1.º B")), whole(read_shared_class(*b, "1.º B")));
}

std::optional<SeatAnswer> taking(SharedClass& server, const std::string& name) {
    std::promise<std::optional<SeatAnswer>> answer;
    server.take_seat(name, name, [&](std::optional<SeatAnswer> taken) { answer.set_value(taken); });
    return answer.get_future().get();
}

TEST_P(SharedClasses, ANameLeftOnOneServerMayBeTakenOnAnotherAndOneExpelledOnNone) {
    auto store = open_store(place->location(), Opening::create);
    Pupil eva("Eva");
    store->write(std::vector<Event>{eva.joined()});
    SharedClass a(place->location(), "1.º B", "A"), b(place->location(), "1.º B", "B");
    EXPECT_EQ(taking(a, "ana"), SeatAnswer::taken);
    EXPECT_EQ(taking(b, "ana"), SeatAnswer::held);
    a.leave_seat("ana");
    // Asked after the leave on the same thread, so answered after it.
    EXPECT_EQ(taking(a, "luis"), SeatAnswer::taken);
    EXPECT_EQ(taking(b, "ana"), SeatAnswer::taken);

    EXPECT_EQ(taking(a, "eva"), SeatAnswer::taken);
    a.bar_name("eva");
    EXPECT_EQ(taking(a, "luis"), SeatAnswer::taken);  // after the bar
    EXPECT_EQ(taking(b, "eva"), SeatAnswer::barred);
}

INSTANTIATE_TEST_SUITE_P(, SharedClasses, ::testing::Values(sqlite_kind, postgresql_kind),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SharedClass, AStoreThatCannotBeOpenedAnswersNoSeatAndKeepsTheChangeForLater) {
    SharedClass server("/proc/no-hay/resultados.sqlite", "1.º B", "A");
    EXPECT_EQ(taking(server, "ana"), std::nullopt);
    server.leave_seat("luis");
    EXPECT_EQ(taking(server, "eva"), std::nullopt);
    EXPECT_EQ(server.waiting(), 3u);
    server.leave_seat("ana");  // in place of its take, which it undoes
    EXPECT_EQ(taking(server, "eva"), std::nullopt);
    EXPECT_EQ(server.waiting(), 3u);
    // However many names come and go while the store is away, one change a name, up to the bound.
    for (std::size_t i = 0; i < max_waiting_seat_changes; ++i)
        server.leave_seat("alumno " + std::to_string(i));
    EXPECT_EQ(taking(server, "eva"), std::nullopt);
    EXPECT_EQ(server.waiting(), max_waiting_seat_changes);
}

}  // namespace
}  // namespace store_test
