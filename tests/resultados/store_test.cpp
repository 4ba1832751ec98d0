/*
 * Runs one set of expectations on each kind of store: writing and reading back a class, upgrades,
 * deletions, class numbers and banks, and the seats and bars that decide which server holds a
 * pupil's name. The test parameter makes a fresh place, and the stores opened on it stand for
 * separate servers sharing one database. Results are read through the store's own methods and,
 * where those would hide something, with plain SQL on the place. Seats are timed by the database's
 * clock, so tests choose the length of a lease and do not sleep.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "resultados/pupil_name.h"
#include "resultados/shared_class.h"
#include "store_kinds.h"

// What every kind of store must do alike, run on each.
namespace store_test {
namespace {

using ::testing::ElementsAre;

// Holds the place for the length of one test. Each call to open makes another store on the same
// location, which is how a test plays several servers, or one that comes back.
class Stores : public ::testing::TestWithParam<StoreKind> {
  protected:
    void SetUp() override {
        place = GetParam().make();
        // Skipping in SetUp keeps the test body from running, so the tests may use place without
        // checking it for null.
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
    // One slot for each thread, sized before the threads start, so the references they hold stay
    // valid and no two of them write to the same string.
    std::vector<std::string> problems(servers);
    std::barrier start(servers);
    for (std::string& problem : problems)
        openers.emplace_back([&] {
            // Nobody goes on until all six have arrived, so that the openings, and with them the
            // migrations, really compete.
            start.arrive_and_wait();
            try {
                open()->classes();
            } catch (const StoreError& e) {
                // An exception that left a thread would end the whole program, so the message is
                // kept and checked after the joins.
                problem = e.what();
            }
        });
    for (std::thread& t : openers) t.join();
    EXPECT_THAT(problems, ::testing::Each(""));
    // The PostgreSQL place joins the version rows with commas, so a migration recorded twice would
    // read "6,6" and not "6".
    EXPECT_EQ(place->schema_version(), place->latest_version());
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

    // Four rows, three for Ana and one for Luis, but three distinct questions, since "¿Primera?"
    // was shown to both.
    const std::vector<ShownQuestion> shown = store->questions(classes[0].id);
    // In the order they were shown: Luis's question came first.
    ASSERT_EQ(shown.size(), 4u);
    // Luis's question was the last one added to the batch, so the order comes from the times in
    // the events and not from the order of writing.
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
    // find_class takes a number written as text or a name, and gives back an empty value when
    // neither matches.
    EXPECT_EQ(store->find_class(std::to_string(classes[0].id))->name, "1.º B");
    EXPECT_EQ(store->find_class("1.º B")->id, classes[0].id);
    EXPECT_FALSE(store->find_class("2.º A"));
}

TEST_P(Stores, ABatchSentAgainAfterALostReplyIsNotWrittenTwice) {
    Pupil ana("Ana");
    std::vector<Event> batch = topic_run(ana);
    open()->write(batch);
    // A new connection remembers nothing of the first write, so the repeats have to be recognised
    // from the rows already stored.
    auto again = open();
    again->write(batch);
    // The same events from the third on: a resent batch need not begin where the earlier one did.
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
    // The earlier call had no class given and so took Ana out everywhere; nothing is left for this
    // one to count.
    EXPECT_EQ(store->delete_pupil("Ana", first), 0);
    EXPECT_EQ(store->pupils(first).size(), 1u);
    // The class, its pupil and what Luis left, and the class's three questions.
    EXPECT_EQ(store->delete_class(first), 1 + 8 + 3);
    EXPECT_EQ(place->ask("SELECT count(*) FROM fuentes"), "0");
    // The result here counts classes, not rows: the old class also had a pupil, and the answer is
    // still 1. Its last event, at 2'000, is just before the limit of 2'001.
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
    // The key ignores case, accents and the tilde of the ñ, and also runs of spaces: the name is
    // stored with one space and asked for with two. "Iñaki" must survive.
    EXPECT_EQ(store->delete_pupil("ÍÑIGO  perez", std::nullopt), 8);
    EXPECT_EQ(store->pupils(store->find_class("1.º B")->id).size(), 1u);
}

// Both stores list a class's pupils alike: in Spanish order, each name keyed the one way.
TEST_P(Stores, AReportListsPupilsInSpanishOrderAndKeysTheirNamesAlike) {
    auto store = open();
    std::vector<Event> batch;
    for (const char* name : {"Martina", "Zoe", "María José", "beatriz", "Álvaro", "Íñigo  Pérez"}) {
        Pupil p(name);
        batch.push_back(p.shown("¿Primera?"));
        batch.push_back(p.done(0, 0, 1, 1));
    }
    store->write(batch);
    std::vector<std::string> order;
    for (const TopicRow& t : store->topics(store->find_class("1.º B")->id)) order.push_back(t.pupil);
    // Sorting by bytes would put "Álvaro" and "Íñigo" after "Zoe", and "beatriz" after the
    // capitals. "María José" precedes "Martina" because í counts as i, which comes before t.
    EXPECT_THAT(order, ElementsAre("Álvaro", "beatriz", "Íñigo  Pérez", "María José", "Martina", "Zoe"));
    EXPECT_EQ(place->ask("SELECT clave FROM alumnos WHERE nombre = 'Íñigo  Pérez'"),
              name_key("Íñigo  Pérez"));
}

// A number once given names that class only: a report asked for by number never shows another class's pupils.
TEST_P(Stores, AClassNumberIsNeverGivenAgainAfterADeletion) {
    auto store = open();
    store->write(std::vector<Event>{Pupil("Ana", "Lunes").joined(), Pupil("Ana", "Martes").joined()});
    const std::int64_t last = store->find_class("Martes")->id;
    // The class deleted is the one with the highest number, the case in which taking the highest
    // number left plus one would hand the same number out again.
    store->delete_class(last);
    store->write(std::vector<Event>{Pupil("Luis", "Miércoles").joined()});
    EXPECT_GT(store->find_class("Miércoles")->id, last);
    EXPECT_FALSE(store->class_by_id(last).has_value());
}

TEST_P(Stores, EachBankAClassWasPlayedWithIsKept) {
    auto store = open();
    Pupil ana("Ana"), luis("Luis"), eva("Eva", "2.º A");
    // The built-in questions first (no file), then a bank: the class was played with both.
    store->write(std::vector<Event>{ana.started(""), ana.joined(), eva.started("banco.gift")});
    store->write(std::vector<Event>{luis.started("otro.gift"), luis.joined(), eva.started("banco.gift")});
    const std::vector<ClassSummary> classes = store->classes();
    ASSERT_EQ(classes.size(), 2u);
    // The first class was started with "" and then "otro.gift", two different entries. The second
    // was started twice with "banco.gift", which counts once.
    EXPECT_EQ(classes[0].banks, 2);
    EXPECT_EQ(classes[1].banks, 1);
    EXPECT_EQ(classes[1].bank, "banco.gift");
    EXPECT_EQ(classes[1].bank_sha256, "abc123");
}

TEST_P(Stores, AClassNamedWithDigitsIsFoundByNameUnlessItsNameIsAnotherClasssNumber) {
    auto store = open();
    // In a new store the classes are numbered in the order written: "Lunes" is 1, "1" is 2 and "7"
    // is 3. So "3" can only be a number, "7" only a name, and "1" is both, which is refused
    // instead of picking one.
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

// Makes a connected seat with a key built simply from the name. No class needs to have been
// written for a seat to be taken in it.
NameLease seat(const std::string& server, const std::string& pupil, const std::string& class_name = "1.º B") {
    return {class_name, pupil + "-clave", pupil, server, true};
}

// A lease of zero is over as soon as it is granted, which gives the tests a lapsed seat without
// waiting.
constexpr std::chrono::milliseconds long_lease{60'000}, lapsed{0};

UnixMillis unix_now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST_P(Stores, ANameIsHeldByOneServerOfAClassUntilItsSessionEndsOrItsSeatLapses) {
    auto store = open();
    EXPECT_EQ(store->take_seat(seat("A", "ana"), long_lease), SeatAnswer::taken);
    EXPECT_EQ(store->take_seat(seat("B", "ana"), long_lease), SeatAnswer::held);
    EXPECT_EQ(store->take_seat(seat("B", "ana", "2.º A"), long_lease), SeatAnswer::taken) << "another class";
    // Its page went: the server still holds it, now shown as not connected.
    NameLease away = seat("A", "ana");
    away.connected = false;
    // A server taking a seat it already holds is not refused: the seat is renewed and its
    // connected mark updated, as the list below shows.
    EXPECT_EQ(store->take_seat(away, long_lease), SeatAnswer::taken);
    EXPECT_EQ(store->take_seat(seat("B", "luis"), long_lease), SeatAnswer::taken);

    std::vector<NameLease> seats = store->seats("1.º B");
    ASSERT_EQ(seats.size(), 2u);
    EXPECT_EQ(seats[0].pupil, "ana");
    EXPECT_EQ(seats[0].server, "A");
    EXPECT_FALSE(seats[0].connected);
    EXPECT_EQ(seats[1].pupil, "luis");
    // Set by the database's clock, which on one machine is this test's too.
    EXPECT_NEAR(static_cast<double>(seats[1].until), static_cast<double>(unix_now() + long_lease.count()),
                10'000.0);

    // Leaving asks for the server as well as the key, so a server cannot free a name held by
    // another. The call does nothing and reports no error.
    store->leave_seat("1.º B", "ana-clave", "B");  // not B's to leave
    EXPECT_EQ(store->take_seat(seat("B", "ana"), long_lease), SeatAnswer::held);
    store->leave_seat("1.º B", "ana-clave", "A");
    EXPECT_EQ(store->take_seat(seat("B", "ana"), long_lease), SeatAnswer::taken);
}

// No time a server sends is trusted: a seat lapses by the database's clock, however wrong the servers' are,
// and a server that stopped leaves seats that the next one to take any seat sweeps away.
TEST_P(Stores, SeatsLapseByTheDatabasesClockAndTheNextSeatTakenSweepsThem) {
    auto store = open();
    ASSERT_EQ(store->take_seat(seat("B", "luis"), lapsed), SeatAnswer::taken);
    EXPECT_TRUE(store->seats("1.º B").empty()) << "lapsed, so no longer listed";
    // seats() leaves lapsed rows out, so the table itself is asked. The count and the smallest key
    // together name the single row there.
    EXPECT_EQ(place->ask("SELECT count(*) || ' ' || min(clave) FROM asientos"), "1 luis-clave")
        << "kept until swept";
    EXPECT_EQ(store->take_seat(seat("A", "ana", "2.º A"), long_lease), SeatAnswer::taken);
    EXPECT_EQ(place->ask("SELECT count(*) || ' ' || min(clave) FROM asientos"), "1 ana-clave")
        << "swept by another server's take, of another class";
    EXPECT_EQ(store->take_seat(seat("A", "luis"), long_lease), SeatAnswer::taken);
}

TEST_P(Stores, ARenewalKeepsTheSeatsNamedAndDropsTheServersOthersAndEveryLapsedOne) {
    auto store = open();
    ASSERT_EQ(store->take_seat(seat("A", "ana"), long_lease), SeatAnswer::taken);
    ASSERT_EQ(store->take_seat(seat("A", "eva"), long_lease), SeatAnswer::taken);  // its leave was lost
    ASSERT_EQ(store->take_seat(seat("B", "luis"), long_lease), SeatAnswer::taken);
    ASSERT_EQ(store->take_seat(seat("C", "rosa"), lapsed), SeatAnswer::taken);  // C stopped
    ASSERT_EQ(place->ask("SELECT count(*) FROM asientos"), "4");
    // Of the two keys sent, the one with a seat is renewed and counted; the other does not create
    // one. Eva's seat goes although its lease is long, because its own server no longer names it,
    // while Luis's, on another server, is untouched.
    EXPECT_EQ(store->renew_seats("A", {"ana-clave", "pepe-clave"}, long_lease), 1u) << "pepe was never there";
    const std::vector<NameLease> seats = store->seats("1.º B");
    ASSERT_EQ(seats.size(), 2u);
    EXPECT_EQ(seats[0].pupil, "ana");
    EXPECT_EQ(seats[1].pupil, "luis");
    // Asked of the table, since seats() would hide Rosa's lapsed row whether or not it had been
    // dropped.
    EXPECT_EQ(place->ask("SELECT count(*) FROM asientos"), "2");
}

TEST_P(Stores, ANameExpelledIsBarredFromTheClassOnEveryServerUntilThePupilOrTheClassIsDeleted) {
    auto store = open();
    Pupil ana("Ana"), eva("Eva", "2.º A");
    store->write(std::vector<Event>{ana.joined(), eva.joined()});
    // Seats and bars are kept under the key the classroom gives a name.
    const std::string key = class_key("Ana");
    const NameLease ana_on_a{"1.º B", key, "Ana", "A", true};
    ASSERT_EQ(store->take_seat(ana_on_a, long_lease), SeatAnswer::taken);
    store->bar_name("1.º B", key);
    store->bar_name("1.º B", key);         // twice, as two teachers' pages may
    store->bar_name("Sin escribir", key);  // a class with nothing written keeps no bar
    EXPECT_TRUE(store->seats("1.º B").empty()) << "its seat goes with it";
    EXPECT_EQ(store->take_seat(ana_on_a, long_lease), SeatAnswer::barred);
    // The bar goes by the key, so a different spelling of the name or another server makes no
    // difference. The other class, next, is not affected.
    EXPECT_EQ(store->take_seat({"1.º B", key, "ANA", "B", true}, long_lease), SeatAnswer::barred);
    EXPECT_EQ(store->take_seat({"2.º A", key, "Ana", "B", true}, long_lease), SeatAnswer::taken);
    EXPECT_THAT(store->barred_names("1.º B"), ElementsAre(key));
    // Only the name's key and its class are kept.
    EXPECT_EQ(place->ask("SELECT count(*) || ' ' || min(clave) FROM vetados"), "1 " + key);

    // Deleting the pupil deletes the bar; so does deleting the class, and forgetting old classes.
    EXPECT_EQ(store->delete_pupil("ÁNA", std::nullopt), 1 + 1);
    EXPECT_TRUE(store->barred_names("1.º B").empty());
    store->bar_name("1.º B", key);
    store->bar_name("2.º A", class_key("Eva"));
    // The class and its bar. Ana's own row went with the deletion above, so it is not counted
    // again.
    EXPECT_EQ(store->delete_class(store->find_class("1.º B")->id), 1 + 1);
    EXPECT_EQ(place->ask("SELECT count(*) FROM vetados"), "1");
    // The events in these tests carry times of a few seconds after the epoch, so the present
    // moment as the limit takes in the class that remains, and Eva's bar with it.
    store->delete_classes_before(unix_now());
    EXPECT_EQ(place->ask("SELECT count(*) FROM vetados"), "0");
    EXPECT_EQ(place->broken_references(), "");
}

TEST_P(Stores, OfServersTakingOneNameAtOnceOnlyOneHasIt) {
    constexpr int servers = 6;
    // Creates the store beforehand, so that the threads compete for the seat and not over the
    // migration.
    open();
    std::vector<std::thread> takers;
    // Starts at -1, which stays if taking the seat throws; the check below thus tells an error
    // from a refusal. With int elements, unlike those of vector<bool>, threads can write to
    // neighbours without a race.
    std::vector<int> took(servers, -1);
    std::barrier start(servers);
    for (int i = 0; i < servers; ++i)
        takers.emplace_back([&, i] {
            auto store = open();
            start.arrive_and_wait();
            try {
                took[i] = store->take_seat(seat("servidor-" + std::to_string(i), "ana"), long_lease) ==
                                  SeatAnswer::taken
                              ? 1
                              : 0;
            } catch (const StoreError&) {
            }
        });
    for (std::thread& t : takers) t.join();
    EXPECT_THAT(took, ::testing::Each(::testing::AnyOf(0, 1)));
    EXPECT_EQ(std::count(took.begin(), took.end(), 1), 1);
}

// Each batch shows a question and answers it: a read in one snapshot sees every question it reads answered,
// however fast the writer goes, and a row of a batch committed between two of its statements is never a
// fault.
TEST_P(Stores, AReadWhileAWriterGoesFullSpeedSeesEachBatchWhole) {
    auto writing = open();
    auto reading = open();
    // Written before the threads part ways, so that the class exists and its number can be looked
    // up.
    writing->write(std::vector<Event>{Pupil("Ana").joined()});
    const std::int64_t class_id = writing->classes().at(0).id;
    std::atomic<bool> done = false;
    std::thread writer([&] {
        Pupil ana("Ana");
        for (int i = 0; i < 400; ++i)
            writing->write(
                std::vector<Event>{ana.shown("¿" + std::to_string(i) + "?"), ana.answer(1, true, 1)});
        done = true;
    });
    std::string fault;
    int reads = 0;
    while (!done && fault.empty()) {
        try {
            const ClassSnapshot seen = read_shared_class(*reading, "1.º B");
            // Two ways of reading are tried against the writer: the whole class in one snapshot,
            // and the questions alone. In both, a question with no answer would mean that half a
            // batch was seen.
            for (const ShownQuestion& q : reading->questions(class_id))
                if (q.answers.size() != 1) fault = q.text + " tiene " + std::to_string(q.answers.size());
            for (const ShownQuestion& q : seen.questions)
                if (q.answers.size() != 1) fault = q.text + " tiene " + std::to_string(q.answers.size());
            ++reads;
        } catch (const std::exception& e) {
            // Kept as a fault and not let out, because the writer has still to be joined:
            // destroying a running std::thread ends the program.
            fault = e.what();
        }
    }
    writer.join();
    EXPECT_EQ(fault, "") << "tras " << reads << " lecturas";
    EXPECT_GT(reads, 0);
}

TEST_P(Stores, KeepHowMoodleKnowsAPupilBesideTheNameUntilThePupilIsDeleted) {
    auto store = open();
    Pupil ana("Ana"), luis("Luis"), eva("Eva");
    store->write(std::vector<Event>{ana.started("banco.gift"), ana.next(Joined{"ana@colegio.example", "A01"}),
                                    luis.next(Joined{"", "L02"}), eva.joined(), ana.shown("¿Una?")});
    // Ana back through a server opened without the list: what Moodle knows of her stays.
    store->write(std::vector<Event>{ana.joined(), ana.answer(1, true, 1)});
    // Ana's second joined() carried neither address nor number, and those from the first must not
    // have been blanked by it.
    const std::int64_t id = store->classes().at(0).id;
    std::vector<std::string> known;
    for (const PupilRow& p : store->pupils(id)) known.push_back(p.name + "|" + p.email + "|" + p.id_number);
    EXPECT_THAT(known, ::testing::UnorderedElementsAre("Ana|ana@colegio.example|A01", "Luis||L02", "Eva||"));
    store->delete_pupil("ana", std::nullopt);
    // Ana was the one pupil with an address; Luis had a number but an empty address, so no row may
    // match now.
    EXPECT_EQ(place->ask("SELECT count(*) FROM alumnos WHERE correo <> ''"), "0");
}

// The lambda puts the kind's name at the end of each test's name. GoogleTest accepts only letters,
// digits and underscores there, so a new kind needs such a name.
INSTANTIATE_TEST_SUITE_P(, Stores, ::testing::Values(sqlite_kind, postgresql_kind),
                         [](const auto& kind) { return std::string(kind.param.name); });

}  // namespace
}  // namespace store_test
