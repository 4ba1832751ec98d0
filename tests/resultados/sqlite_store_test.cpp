/*
 * Checks a SQLite store against the real file on disk: what a new one looks like, how an older or
 * foreign file is treated, and what becomes of the rows when the file is locked, removed,
 * replaced, copied or left by a killed process. Tests write through a store, or through a Writer
 * that queues events for it, and then query the file by its path. The order of opening and closing
 * matters: in WAL mode recent rows sit in a journal beside the file until a checkpoint, or the
 * last connection to close, moves them in.
 */
#include "resultados/sqlite_store.h"

#include <gmock/gmock.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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
    // Turns the outcome of an opening into text, so that one substring match covers both ways it
    // can go: the error's message, or "(opened)", which matches none of the messages expected. An
    // exception other than StoreError passes through and fails the test.
    std::string message_of_opening(Opening opening = Opening::create) {
        try {
            open(opening);
        } catch (const StoreError& e) {
            return e.what();
        }
        return "(opened)";
    }
    // Must stay declared before path, whose initializer uses it. The subfolder datos is not made
    // here, so an opening with Opening::create has to make it.
    TempFolder folder;
    std::string path = folder.file("datos/resultados.sqlite");
};

TEST_F(SqliteStore, ANewFileIsMadeInAPrivateFolderWithTheSchemaInWalMode) {
    // The store is a temporary, closed at the end of this statement. WAL mode is recorded in the
    // file itself, so a later connection still reports it.
    EXPECT_EQ(open()->where(), path);
    EXPECT_EQ(ask(path, "PRAGMA user_version"), "7");
    EXPECT_EQ(ask(path, "PRAGMA application_id"), std::to_string(0x54524956));
    EXPECT_EQ(ask(path, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(std::filesystem::status(folder.file("datos")).permissions(), std::filesystem::perms::owner_all);
    EXPECT_EQ(ask(path,
                  "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_schema WHERE type = 'table' "
                  "ORDER BY name)"),
              "alumnos asientos bancos clases fuentes numeros preguntas respuestas temas vetados vistas");
    // Results are personal data: the file and its journal are the owner's alone.
    auto store = open();
    // The store stays open through the loop: SQLite deletes the -wal file when the last connection
    // closes, and there would be no journal left to look at.
    store->write(std::vector<Event>{Pupil("Ana").joined()});
    for (const std::string& file : {path, path + "-wal"})
        EXPECT_EQ(std::filesystem::status(file).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << file;
}

TEST_F(SqliteStore, AFileOfANewerVersionIsRefusedAndLeftAsItWas) {
    open();
    ASSERT_EQ(ask(path, "PRAGMA user_version = 8"), "");
    // Moves whatever is in the journal into the main file, so that the bytes compared below are
    // the whole database. The first column of the answer is the busy flag: "0" means nothing
    // blocked the checkpoint.
    ASSERT_EQ(ask(path, "PRAGMA wal_checkpoint(TRUNCATE)"), "0");
    const std::string before = bytes_of(path);
    EXPECT_THAT(message_of_opening(), HasSubstr("una versión más reciente de trivelmandusa"));
    EXPECT_THAT(message_of_opening(Opening::existing), HasSubstr("más reciente"));
    EXPECT_TRUE(bytes_of(path) == before);
}

// An old file is made by undoing today's schema down to version 2. The order of the steps counts:
// SQLite refuses to drop a column that an index still uses, so the indexes go first.
TEST_F(SqliteStore, AFileOfTheVersionBeforeKeepsItsBankAndItsPupilsAreFoundByName) {
    Pupil inigo("Íñigo");
    open()->write(std::vector<Event>{inigo.started("banco.gift"), inigo.joined()});
    // Back to how the version before kept them: the bank in the class's row, no key for names.
    for (const char* step :
         {"DROP INDEX vistas_escrita", "DROP INDEX respuestas_escrita", "DROP INDEX temas_escrita",
          "ALTER TABLE vistas DROP COLUMN escrita", "ALTER TABLE respuestas DROP COLUMN escrita",
          "ALTER TABLE temas DROP COLUMN escrita", "ALTER TABLE alumnos DROP COLUMN correo",
          "ALTER TABLE alumnos DROP COLUMN numero_id", "DROP TRIGGER clases_numero", "DROP TABLE numeros",
          "DROP TABLE vetados", "DROP INDEX alumnos_clave", "ALTER TABLE alumnos DROP COLUMN clave",
          "DROP TABLE bancos", "ALTER TABLE clases ADD COLUMN banco TEXT NOT NULL DEFAULT ''",
          "ALTER TABLE clases ADD COLUMN banco_sha256 TEXT NOT NULL DEFAULT ''",
          "UPDATE clases SET banco = 'banco.gift', banco_sha256 = 'abc123'", "PRAGMA user_version = 2"})
        ASSERT_EQ(ask(path, step), "") << step;
    // A report opens it to read, and so has it brought up to date first.
    const std::vector<ClassSummary> classes = open(Opening::reading)->classes();
    // The bank now comes from the class's own row of the old layout, so a count of 1 shows that
    // the upgrade carried it over.
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0].bank, "banco.gift");
    EXPECT_EQ(classes[0].banks, 1);
    EXPECT_EQ(ask(path, "PRAGMA user_version"), "7");
    // The key column was dropped above, so "inigo" can match "Íñigo" only if the upgrade worked
    // out the key again. The 1 is the pupil's row alone, as no question was shown.
    EXPECT_EQ(open(Opening::existing)->delete_pupil("inigo", std::nullopt), 1);
}

TEST_F(SqliteStore, AReportOnlyReads) {
    open()->write(std::vector<Event>{Pupil("Ana").joined()});
    auto store = open(Opening::reading);
    EXPECT_EQ(store->classes().size(), 1u);
    EXPECT_THROW(store->write(std::vector<Event>{Pupil("Luis").joined()}), StoreError);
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
        // Opening for output truncates, so each case replaces what the one before left at the
        // path.
        std::ofstream(path, std::ios::binary) << c.contents;
        EXPECT_THAT(message_of_opening(c.opening), HasSubstr(c.message));
        EXPECT_TRUE(bytes_of(path) == c.contents);
    }
    std::filesystem::remove(path);
    EXPECT_THAT(message_of_opening(Opening::existing), HasSubstr("no hay ningún almacén de resultados en «"));
    // SQLite creates a missing file by default, so a refused opening must be seen to have left
    // nothing behind.
    EXPECT_FALSE(std::filesystem::exists(path));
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
    // BEGIN IMMEDIATE takes the write lock at once, without writing anything, so the writer's next
    // commit finds the file locked.
    sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    writer.add(run[1]);
    EXPECT_FALSE(writer.flush());
    EXPECT_THAT(writer.state().problem, HasSubstr("otro proceso lo tiene bloqueado"));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // ... then the file's folder is removed, and a file stands in the way of putting it back, until it too
    // goes: the open connection keeps everything meanwhile.
    std::filesystem::remove_all(folder.file("datos"));
    // A plain file with the folder's name keeps the folder from being made again. On POSIX a
    // removed file lives on while it is open, so the flush below can still succeed.
    std::ofstream(folder.file("datos")) << "x";
    writer.add(run[2]);
    EXPECT_TRUE(writer.flush());
    std::filesystem::remove(folder.file("datos"));
    for (std::size_t k = 3; k < run.size(); ++k) writer.add(run[k]);
    ASSERT_TRUE(writer.flush());

    EXPECT_EQ(writer.state(), WriterState{});
    // The four flushes went well, badly, well and well, and the callback ran just for the two
    // turns: into failure and out of it. Losing the folder is not reported as a failure.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].failing);
    EXPECT_FALSE(changes[1].failing);
    // Read from the path, not through the open connection, so the counts include the events
    // written before the folder was removed.
    EXPECT_EQ(ask(path, "SELECT count(*) FROM vistas"), "3");
    EXPECT_EQ(ask(path, "SELECT count(*) FROM respuestas"), "3");
    EXPECT_EQ(ask(path, "SELECT count(*) FROM temas"), "1");
}

// A cleaning script or a mistaken rm while the class writes: the file comes back at its path with every row,
// and the teacher is told once.
TEST_F(SqliteStore, AFileRemovedOrReplacedMidClassIsPutBackWithEveryRow) {
    struct Case {
        const char* name;
        void (*harm)(const std::string& path, const std::string& folder);
        const char* told;
    };
    const Case cases[] = {
        {"the file and its journal removed",
         [](const std::string& path, const std::string&) {
             for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(path + end);
         },
         "había desaparecido: se ha vuelto a escribir entero en su sitio, sin perder nada"},
        {"its folder removed",
         [](const std::string&, const std::string& folder) { std::filesystem::remove_all(folder); },
         "había desaparecido"},
        {"another file moved into its place",
         [](const std::string& path, const std::string& folder) {
             std::ofstream(folder + "/notas.txt") << "Ana;7\n";
             // Both names are in one folder, so the rename stays within a file system and replaces
             // the store's file in one step. The old journal files stay beside the newcomer.
             std::filesystem::rename(folder + "/notas.txt", path);
         },
         "se ha apartado como «"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.file("datos"));
        auto store = open();
        std::vector<std::string> told;
        // The second argument, the callback for state changes, is left empty; the third collects
        // the notices meant for the teacher.
        Writer writer(*store, {}, [&](const std::string& notice) { told.push_back(notice); });
        Pupil ana("Ana", c.name);
        for (int k = 0; k < 300; ++k) writer.add(ana.shown("¿Pregunta?"));
        ASSERT_TRUE(writer.flush());
        for (int k = 0; k < 300; ++k) writer.add(ana.shown("¿Pregunta?"));
        c.harm(path, folder.file("datos"));  // the writer may be in the middle of a batch
        for (int k = 0; k < 300; ++k) writer.add(ana.shown("¿Pregunta?"));
        ASSERT_TRUE(writer.flush());

        // Three lots of 300: one flushed before the harm, one possibly half written when it comes,
        // and one added after it.
        EXPECT_EQ(ask(path, "SELECT count(*) FROM vistas"), "900");
        EXPECT_EQ(ask(path, "PRAGMA integrity_check"), "ok");
        ASSERT_EQ(told.size(), 1u);
        EXPECT_THAT(told[0], HasSubstr(c.told));
        // What stood in the way is kept beside it, as it was.
        for (const auto& file : std::filesystem::directory_iterator(folder.file("datos"))) {
            if (file.path().string().find(".apartado-") != std::string::npos) {
                EXPECT_EQ(bytes_of(file.path().string()), "Ana;7\n");
            }
        }
    }
}

// During a class the data sits in the journal; a copy holds it all in one file, and so does the store's own
// file once the class has ended.
TEST_F(SqliteStore, ACopyMidClassIsWholeAndTheFileIsWholeAfterTheEnd) {
    auto store = open();
    std::atomic<bool> stop = false;
    std::atomic<int> written = 0;
    std::thread classroom([&] {
        auto own = open();
        Writer writer(*own);
        Pupil luis("Luis");
        while (!stop) {
            for (int k = 0; k < 50; ++k) writer.add(luis.shown("¿Pregunta?"));
            // The counter grows after the flush has reported success, so at any moment at least
            // that many rows are committed.
            if (writer.flush()) written += 50;
        }
    });
    while (written < 500) std::this_thread::yield();
    const std::string copy = folder.file("copia.sqlite");
    open(Opening::reading)->copy_to(copy);
    const int before = written;
    stop = true;
    classroom.join();

    EXPECT_EQ(ask(copy, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(ask(copy, "PRAGMA journal_mode"), "delete");
    // At least 500 rows were committed before the copy began, and the writer has stopped by now,
    // so its final count is the upper limit. A copy cut off halfway through would fall outside or
    // fail the integrity check.
    const int copied = std::stoi(ask(copy, "SELECT count(*) FROM vistas"));
    EXPECT_GE(copied, 500);
    EXPECT_LE(copied, written.load());
    EXPECT_GE(written.load(), before);
    EXPECT_EQ(std::filesystem::status(copy).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_THAT(
        [&] {
            try {
                store->copy_to(copy);
            } catch (const StoreError& e) {
                return std::string(e.what());
            }
            return std::string("(copied)");
        }(),
        HasSubstr("ya existe: la copia no lo sobrescribe"));

    // This is the last connection to the file. Closing it makes SQLite move the journal into the
    // main file, which is why copying that one file below is enough.
    store.reset();
    const std::string alone = folder.file("solo.sqlite");
    std::filesystem::copy_file(path, alone);
    EXPECT_EQ(ask(alone, "SELECT count(*) FROM vistas"), std::to_string(written.load()));
}

// A child writes as a class would, telling its parent how many events are committed; the parent kills it
// mid-write. The file must open clean, with everything the child knew to be committed.
TEST_F(SqliteStore, AWriterKilledMidWriteLeavesAWholeFileWithAllItCommitted) {
    // The temporary store is closed before the fork, because a SQLite connection must not be
    // carried over into a child process.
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
        // The child leaves this loop by _exit or by being killed. It must not return, or it would
        // run the fixture's destructors and delete the folder its parent is using.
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
    // With the parent's writing end closed, a child that dies early makes read return 0 and the
    // assertion fail, where otherwise the parent would wait for ever.
    close(report[1]);
    // The child goes on writing until it is killed, whatever happens here.
    const std::unique_ptr<const pid_t, void (*)(const pid_t*)> killer(&child, [](const pid_t* c) {
        // A failed ASSERT returns from the test, and this deleter still ends and reaps the child.
        // After the kill further down it runs again on the same pid, which cannot have been reused
        // since nobody has waited for it yet.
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
    // Each question shown makes one row and each answer another, so rows compare directly with
    // events: 20 reports of 400 mean at least 8000. There may be more, from batches committed
    // after the last report read.
    const std::int64_t kept = std::stoll(ask(path, "SELECT count(*) FROM vistas")) +
                              std::stoll(ask(path, "SELECT count(*) FROM respuestas"));
    EXPECT_GE(kept, committed);
}

}  // namespace
}  // namespace store_test
