#include "resultados/sqlite_store.h"

#include <gmock/gmock.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "resultados/writer.h"
#include "store_fixture.h"

namespace store_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class SqliteStore : public ::testing::Test {
  protected:
    std::unique_ptr<Store> open(Opening opening = Opening::create) { return open_store(path, opening); }
    std::string message_of_opening(Opening opening = Opening::create) {
        try {
            open(opening);
        } catch (const StoreError& e) {
            return e.what();
        }
        return "(opened)";
    }
    TempFolder folder;
    std::string path = folder.file("datos/resultados.sqlite");
};

TEST_F(SqliteStore, ANewFileIsMadeInAPrivateFolderWithTheSchemaInWalMode) {
    EXPECT_EQ(open()->where(), path);
    EXPECT_EQ(ask(path, "PRAGMA user_version"), "1");
    EXPECT_EQ(ask(path, "PRAGMA application_id"), std::to_string(0x54524956));
    EXPECT_EQ(ask(path, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(std::filesystem::status(folder.file("datos")).permissions(), std::filesystem::perms::owner_all);
    EXPECT_EQ(ask(path,
                  "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_schema WHERE type = 'table' "
                  "ORDER BY name)"),
              "alumnos clases fuentes preguntas respuestas temas vistas");
}

TEST_F(SqliteStore, SeveralProcessesCreatingOneFileAtOnceMigrateItOnce) {
    std::vector<std::thread> openers;
    std::vector<std::string> problems(6);
    for (std::string& problem : problems)
        openers.emplace_back([&] {
            try {
                open()->classes();
            } catch (const StoreError& e) {
                problem = e.what();
            }
        });
    for (std::thread& t : openers) t.join();
    EXPECT_THAT(problems, ::testing::Each(""));
    EXPECT_EQ(ask(path, "PRAGMA user_version"), "1");
}

TEST_F(SqliteStore, ABatchIsReadBackForTheReportsAndTheLiveView) {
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
    EXPECT_EQ(ask(path, "SELECT count(*) FROM preguntas"), "3");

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

TEST_F(SqliteStore, ABatchSentAgainAfterALostReplyIsNotWrittenTwice) {
    Pupil ana("Ana");
    std::vector<Event> batch = topic_run(ana);
    open()->write(batch);
    auto again = open();
    again->write(batch);
    again->write(std::vector<Event>(batch.begin() + 2, batch.end()));
    EXPECT_EQ(ask(path, "SELECT count(*) FROM vistas"), "3");
    EXPECT_EQ(ask(path, "SELECT count(*) FROM respuestas"), "3");
    EXPECT_EQ(ask(path, "SELECT count(*) FROM temas"), "1");
    EXPECT_EQ(ask(path, "SELECT count(*) FROM alumnos"), "1");
}

TEST_F(SqliteStore, AFileOfANewerVersionIsRefusedAndLeftAsItWas) {
    open();
    ASSERT_EQ(ask(path, "PRAGMA user_version = 2"), "");
    ASSERT_EQ(ask(path, "PRAGMA wal_checkpoint(TRUNCATE)"), "0");
    const std::string before = bytes_of(path);
    EXPECT_THAT(message_of_opening(), HasSubstr("una versión más reciente de trivelmandusa"));
    EXPECT_THAT(message_of_opening(Opening::existing), HasSubstr("más reciente"));
    EXPECT_TRUE(bytes_of(path) == before);
}

TEST_F(SqliteStore, WhatIsNotOurStoreIsRefusedUntouched) {
    struct Case {
        const char* name;
        std::string contents;
        Opening opening;
        const char* message;
    };
    const std::string other_program = folder.file("otro.sqlite");
    ask(other_program, "CREATE TABLE notas (x)");
    const Case cases[] = {
        {"a text file", "Ana;7\nLuis;5\n", Opening::create,
         "no es un almacén de resultados de trivelmandusa"},
        {"another program's database", bytes_of(other_program), Opening::create, "no es un almacén"},
        {"an empty file, to read", "", Opening::existing, "no es un almacén"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(folder.file("datos"));
        std::ofstream(path, std::ios::binary) << c.contents;
        EXPECT_THAT(message_of_opening(c.opening), HasSubstr(c.message));
        EXPECT_TRUE(bytes_of(path) == c.contents);
    }
    std::filesystem::remove(path);
    EXPECT_THAT(message_of_opening(Opening::existing), HasSubstr("no hay ningún almacén de resultados en «"));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SqliteStore, DeletingSaysHowManyRowsWent) {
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
    EXPECT_EQ(ask(path, "SELECT count(*) FROM fuentes"), "0");
    EXPECT_EQ(store->delete_classes_before(2'001), 1);  // the old class's last event was at 2 s
    EXPECT_TRUE(store->classes().empty());
    EXPECT_EQ(ask(path, "PRAGMA foreign_key_check"), "");
}

TEST_F(SqliteStore, AStoreThatFailsComesBackWithEverythingTheWriterKept) {
    auto store = open_sqlite_store(path, Opening::create, std::chrono::milliseconds{0});
    std::vector<WriterState> changes;
    Writer writer(*store, [&](const WriterState& s) { changes.push_back(s); });
    Pupil ana("Ana");
    const std::vector<Event> run = topic_run(ana);
    writer.add(run[0]);
    ASSERT_TRUE(writer.flush());

    // Another process holds the lock...
    sqlite3* other = nullptr;
    sqlite3_open(path.c_str(), &other);
    sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    writer.add(run[1]);
    EXPECT_FALSE(writer.flush());
    EXPECT_THAT(writer.state().problem, HasSubstr("otro proceso lo tiene bloqueado"));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // ... then the file's folder is removed, and a file stands in its way, until it too goes.
    std::filesystem::remove_all(folder.file("datos"));
    std::ofstream(folder.file("datos")) << "x";
    writer.add(run[2]);
    EXPECT_FALSE(writer.flush());
    EXPECT_EQ(writer.state().waiting, 2u);
    std::filesystem::remove(folder.file("datos"));
    for (std::size_t k = 3; k < run.size(); ++k) writer.add(run[k]);
    ASSERT_TRUE(writer.flush());

    EXPECT_EQ(writer.state(), WriterState{});
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].failing);
    EXPECT_FALSE(changes[1].failing);
    // The new file has all that waited: the answer to a question the old file took with it is passed over.
    EXPECT_EQ(ask(path, "SELECT count(*) FROM vistas"), "2");
    EXPECT_EQ(ask(path, "SELECT count(*) FROM respuestas"), "2");
    EXPECT_EQ(ask(path, "SELECT count(*) FROM temas"), "1");
}

// A child writes as a class would, telling its parent how many events are committed; the parent kills it
// mid-write. The file must open clean, with everything the child knew to be committed.
TEST_F(SqliteStore, AWriterKilledMidWriteLeavesAWholeFileWithAllItCommitted) {
    open();
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        auto store = open_store(path, Opening::create);
        Writer writer(*store);
        Pupil pupil("Ana");
        for (std::int64_t committed = 0;;) {
            for (int k = 0; k < 200; ++k) {
                writer.add(pupil.shown("¿Pregunta?"));
                writer.add(pupil.answer(1, true, 1));
            }
            if (!writer.flush()) _exit(3);
            committed += 400;
            if (write(report[1], &committed, sizeof committed) != sizeof committed) _exit(4);
        }
    }
    close(report[1]);
    // The child goes on writing until it is killed, whatever happens here.
    const std::unique_ptr<const pid_t, void (*)(const pid_t*)> killer(&child, [](const pid_t* c) {
        kill(*c, SIGKILL);
        waitpid(*c, nullptr, 0);
    });
    std::int64_t committed = 0;
    for (int reports = 0; reports < 20; ++reports)
        ASSERT_EQ(read(report[0], &committed, sizeof committed), static_cast<ssize_t>(sizeof committed));
    kill(child, SIGKILL);
    close(report[0]);

    EXPECT_EQ(ask(path, "PRAGMA integrity_check"), "ok");
    auto store = open(Opening::existing);
    const std::int64_t kept = std::stoll(ask(path, "SELECT count(*) FROM vistas")) +
                              std::stoll(ask(path, "SELECT count(*) FROM respuestas"));
    EXPECT_GE(kept, committed);
}

}  // namespace
}  // namespace store_test
