#include <gmock/gmock.h>

#include <barrier>
#include <thread>

#include "store_kinds.h"

// What every kind of store must do alike, run on each.
namespace store_test {
namespace {

using ::testing::ElementsAre;

class Stores : public ::testing::TestWithParam<StoreKind> {
  protected:
    void SetUp() override {
        place = GetParam().make();
        if (place == nullptr) GTEST_SKIP() << GetParam().why;
    }
    std::unique_ptr<Store> open(Opening opening = Opening::create) {
        return open_store(place->location(), opening);
    }

    std::unique_ptr<StorePlace> place;
};

TEST_P(Stores, SeveralServersCreatingOneStoreAtOnceMigrateItOnce) {
    constexpr int servers = 6;
    std::vector<std::thread> openers;
    std::vector<std::string> problems(servers);
    std::barrier start(servers);
    for (std::string& problem : problems)
        openers.emplace_back([&] {
            start.arrive_and_wait();
            try {
                open()->classes();
            } catch (const StoreError& e) {
                problem = e.what();
            }
        });
    for (std::thread& t : openers) t.join();
    EXPECT_THAT(problems, ::testing::Each(""));
    EXPECT_EQ(place->schema_version(), "3");
}

TEST_P(Stores, ABatchIsReadBackForTheReportsAndTheLiveView) {
    auto store = open();
    Pupil ana("Ana"), luis("Luis");
    std::vector<Event> batch = {ana.started("banco.gift"), ana.joined(), luis.joined()};
    for (Event& e : topic_run(ana)) batch.push_back(std::move(e));
    batch.push_back(luis.shown("¿Primera?"));
    batch.push_back(luis.answer(2, false, 1, 700));
    store->write(batch);

    const std::vector<ClassSummary> classes = store->classes();
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0].name, "1.º B");
    EXPECT_EQ(classes[0].pupils, 2);
    EXPECT_EQ(classes[0].bank, "banco.gift");
    EXPECT_EQ(classes[0].started, 2'000);
    EXPECT_EQ(classes[0].ended, 11'000);

    const std::vector<TopicRow> topics = store->topics(classes[0].id);
    ASSERT_EQ(topics.size(), 1u);
    EXPECT_EQ(topics[0].pupil, "Ana");
    EXPECT_EQ(topics[0].category, "Historia");
    EXPECT_EQ(topics[0].errors, 1);
    EXPECT_EQ(topics[0].skips, 1);
    EXPECT_EQ(topics[0].first_try, 1);
    EXPECT_EQ(topics[0].ended, 11'000);

    const std::vector<ShownQuestion> shown = store->questions(classes[0].id);
    // In the order they were shown: Luis's question came first.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].pupil, "Luis");
    EXPECT_EQ(shown[0].answers[0].millis, 700);
    EXPECT_EQ(shown[2].text, "¿Segunda?");
    EXPECT_THAT(shown[2].options, ElementsAre("Venus", "Mercurio", "Marte"));
    ASSERT_EQ(shown[2].answers.size(), 2u);
    EXPECT_FALSE(shown[2].answers[0].right);
    EXPECT_EQ(shown[2].answers[1].attempt, 2);
    EXPECT_EQ(shown[3].skipped, 900);
    EXPECT_FALSE(shown[2].skipped);
    // One row per question however many pupils saw it.
    EXPECT_EQ(place->ask("SELECT count(*) FROM preguntas"), "3");

    const std::vector<PupilRow> pupils = store->pupils(classes[0].id);
    ASSERT_EQ(pupils.size(), 2u);
    EXPECT_EQ(pupils[0].name, "Ana");
    EXPECT_EQ(pupils[0].topics_done, 1);
    EXPECT_EQ(pupils[0].first_try, 1);
    EXPECT_EQ(pupils[0].errors, 1);
    EXPECT_EQ(pupils[0].skips, 1);
    EXPECT_EQ(pupils[1].question, "¿Primera?");
    EXPECT_EQ(pupils[1].errors, 1);
    EXPECT_EQ(store->find_class(std::to_string(classes[0].id))->name, "1.º B");
    EXPECT_EQ(store->find_class("1.º B")->id, classes[0].id);
    EXPECT_FALSE(store->find_class("2.º A"));
}

TEST_P(Stores, ABatchSentAgainAfterALostReplyIsNotWrittenTwice) {
    Pupil ana("Ana");
    std::vector<Event> batch = topic_run(ana);
    open()->write(batch);
    auto again = open();
    again->write(batch);
    again->write(std::vector<Event>(batch.begin() + 2, batch.end()));
    EXPECT_EQ(place->ask("SELECT count(*) FROM vistas"), "3");
    EXPECT_EQ(place->ask("SELECT count(*) FROM respuestas"), "3");
    EXPECT_EQ(place->ask("SELECT count(*) FROM temas"), "1");
    EXPECT_EQ(place->ask("SELECT count(*) FROM alumnos"), "1");
}

TEST_P(Stores, DeletingSaysHowManyRowsWent) {
    auto store = open();
    Pupil ana("Ana"), luis("Luis"), old("Eva", "Clase vieja");
    std::vector<Event> batch = topic_run(ana);
    for (Event& e : topic_run(luis)) batch.push_back(std::move(e));
    batch.push_back(old.joined());
    store->write(batch);
    const std::int64_t first = store->find_class("1.º B")->id;
    // The pupil, three questions shown, three answers and a topic run.
    EXPECT_EQ(store->delete_pupil("ana", std::nullopt), 8);
    EXPECT_EQ(store->delete_pupil("Ana", first), 0);
    EXPECT_EQ(store->pupils(first).size(), 1u);
    // The class, its pupil and what Luis left, and the class's three questions.
    EXPECT_EQ(store->delete_class(first), 1 + 8 + 3);
    EXPECT_EQ(place->ask("SELECT count(*) FROM fuentes"), "0");
    EXPECT_EQ(store->delete_classes_before(2'001), 1);  // the old class's last event was at 2 s
    EXPECT_TRUE(store->classes().empty());
    EXPECT_EQ(place->broken_references(), "");
}

TEST_P(Stores, APupilIsDeletedByTheirNameWithoutCaseOrAccents) {
    auto store = open();
    Pupil inigo("Íñigo Pérez"), other("Iñaki");
    std::vector<Event> batch = topic_run(inigo);
    batch.push_back(other.joined());
    store->write(batch);
    EXPECT_EQ(store->delete_pupil("ÍÑIGO  perez", std::nullopt), 8);
    EXPECT_EQ(store->pupils(store->find_class("1.º B")->id).size(), 1u);
}

TEST_P(Stores, EachBankAClassWasPlayedWithIsKept) {
    auto store = open();
    Pupil ana("Ana"), luis("Luis"), eva("Eva", "2.º A");
    // The built-in questions first (no file), then a bank: the class was played with both.
    store->write(std::vector<Event>{ana.started(""), ana.joined(), eva.started("banco.gift")});
    store->write(std::vector<Event>{luis.started("otro.gift"), luis.joined(), eva.started("banco.gift")});
    const std::vector<ClassSummary> classes = store->classes();
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0].banks, 2);
    EXPECT_EQ(classes[1].banks, 1);
    EXPECT_EQ(classes[1].bank, "banco.gift");
    EXPECT_EQ(classes[1].bank_sha256, "abc123");
}

TEST_P(Stores, AClassNamedWithDigitsIsFoundByNameUnlessItsNameIsAnotherClasssNumber) {
    auto store = open();
    Pupil first("Ana", "Lunes"), second("Ana", "1"), third("Ana", "7");
    store->write(std::vector<Event>{first.joined(), second.joined(), third.joined()});
    EXPECT_EQ(store->find_class("7")->name, "7") << "no class has number 7";
    EXPECT_EQ(store->find_class("3")->name, "7") << "by its number";
    try {
        store->find_class("1");
        ADD_FAILURE() << "«1» names two classes";
    } catch (const StoreError& e) {
        EXPECT_THAT(e.what(),
                    ::testing::HasSubstr("«1» es el nombre de la clase 2 y el número de la clase «Lunes»"));
    }
}

Seat seat(const std::string& server, const std::string& pupil, UnixMillis until = 60'000,
          const std::string& class_name = "1.º B") {
    return {class_name, pupil + "-clave", pupil, server, true, until};
}

TEST_P(Stores, ANameIsHeldByOneServerOfAClassUntilItsSessionEndsOrItsSeatLapses) {
    auto store = open();
    EXPECT_TRUE(store->take_seat(seat("A", "ana"), 1'000));
    EXPECT_FALSE(store->take_seat(seat("B", "ana"), 2'000));
    EXPECT_TRUE(store->take_seat(seat("B", "ana", 60'000, "2.º A"), 2'000)) << "another class";
    // Its page went: the server still holds it, now shown as not connected.
    Seat away = seat("A", "ana");
    away.connected = false;
    EXPECT_TRUE(store->take_seat(away, 3'000));
    EXPECT_TRUE(store->take_seat(seat("B", "luis", 20'000), 3'000));

    std::vector<Seat> seats = store->seats("1.º B", 4'000);
    ASSERT_EQ(seats.size(), 2u);
    EXPECT_EQ(seats[0].pupil, "ana");
    EXPECT_EQ(seats[0].server, "A");
    EXPECT_FALSE(seats[0].connected);
    EXPECT_EQ(seats[1].pupil, "luis");
    EXPECT_EQ(seats[1].until, 20'000);

    store->leave_seat("1.º B", "ana-clave", "B");  // not B's to leave
    EXPECT_FALSE(store->take_seat(seat("B", "ana"), 5'000));
    store->leave_seat("1.º B", "ana-clave", "A");
    EXPECT_TRUE(store->take_seat(seat("B", "ana"), 5'000));
    // B stopped renewing: at 20 s luis is free for A, and no longer listed.
    EXPECT_EQ(store->seats("1.º B", 20'000).size(), 1u);
    EXPECT_TRUE(store->take_seat(seat("A", "luis"), 20'000));
}

TEST_P(Stores, AServerRenewingItsSeatsKeepsThemWhileTheSeatsOfOneThatStoppedGo) {
    auto store = open();
    ASSERT_TRUE(store->take_seat(seat("A", "ana", 15'000), 1'000));
    ASSERT_TRUE(store->take_seat(seat("B", "luis", 15'000), 1'000));
    store->renew_seats("A", 15'000, 30'000);
    const std::vector<Seat> seats = store->seats("1.º B", 15'000);
    ASSERT_EQ(seats.size(), 1u);
    EXPECT_EQ(seats[0].pupil, "ana");
    EXPECT_EQ(seats[0].until, 30'000);
    EXPECT_EQ(place->ask("SELECT count(*) FROM asientos"), "1") << "the lapsed seat is gone from the store";
}

TEST_P(Stores, OfServersTakingOneNameAtOnceOnlyOneHasIt) {
    constexpr int servers = 6;
    open();
    std::vector<std::thread> takers;
    std::vector<int> took(servers, -1);
    std::barrier start(servers);
    for (int i = 0; i < servers; ++i)
        takers.emplace_back([&, i] {
            auto store = open();
            start.arrive_and_wait();
            try {
                took[i] = store->take_seat(seat("servidor-" + std::to_string(i), "ana"), 1'000) ? 1 : 0;
            } catch (const StoreError&) {
            }
        });
    for (std::thread& t : takers) t.join();
    EXPECT_THAT(took, ::testing::Each(::testing::AnyOf(0, 1)));
    EXPECT_EQ(std::count(took.begin(), took.end(), 1), 1);
}

INSTANTIATE_TEST_SUITE_P(, Stores, ::testing::Values(sqlite_kind, postgresql_kind),
                         [](const auto& kind) { return std::string(kind.param.name); });

}  // namespace
}  // namespace store_test
