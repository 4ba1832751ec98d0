/*
 * Gives the store tests a temporary folder, a way to look into a file past the store's own code,
 * and a maker of events. A Pupil only builds events; the tests hand them to a store or a writer.
 * It keeps a running number and the number of its last question, so the order of calls matters: an
 * answer or a skip points at the question shown before it.
 */
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resultados/events.h"
#include "resultados/open.h"

namespace store_test {

using namespace resultados;

// A folder of its own for each test, gone when it ends.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "resultados-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it needs a buffer of its own that can be
        // changed.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    // A copy would remove the same folder a second time, perhaps while the other still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A query's first column as text, straight through SQLite, as another program would read the file.
inline std::string ask(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    // Creates a missing file, though not its folder, so ask can also make another program's
    // database.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_stmt* statement = nullptr;
    std::string answer = "(error)";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        const int result = sqlite3_step(statement);
        // The text belongs to the statement, so it is copied into answer before the statement is
        // finalized.
        answer = result == SQLITE_ROW    ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
                 : result == SQLITE_DONE ? ""
                                         : "(error)";
    }
    // Finalized first, because sqlite3_close refuses to close a connection that still has
    // statements.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return answer;
}

// Events of one pupil of one class, numbered as a quiz process numbers them.
class Pupil {
  public:
    Pupil(std::string name, std::string class_name = "1.º B", std::string source = {})
        : name_(std::move(name)),
          class_(std::move(class_name)),
          source_(source.empty() ? name_ + "-key" : source) {}

    Event started(const std::string& bank) { return next(ClassStarted{bank, "abc123"}); }
    Event joined() { return next(Joined{}); }
    Event shown(const std::string& text, int right = 1) {
        Event e = next(QuestionShown{"Historia", "Prehistoria", text, {"Venus", "Mercurio", "Marte"}, right});
        // Later answers and skips refer to this number, so shown must come before them.
        shown_ = number_;
        return e;
    }
    Event answer(int option, bool right, int attempt, std::int64_t millis = 1500) {
        return next(Answered{shown_, option, right, attempt, millis});
    }
    Event skip(std::int64_t millis = 900) { return next(Skipped{shown_, millis}); }
    Event done(int errors, int skips, int first_try, int questions = 3) {
        return next(TopicDone{"Historia", "Prehistoria", errors, skips, first_try, questions, 1'000});
    }
    Event next(decltype(Event::what) what) {
        // Braces evaluate from left to right, so the time uses the number already raised: the
        // first event is number 1 at 2000 ms.
        return Event{{source_, ++number_}, class_, name_, 1'000 + 1'000 * number_, std::move(what)};
    }

  private:
    std::string name_, class_, source_;
    std::int64_t number_ = 0, shown_ = 0;
};

// A topic run: one question right at once, one right at the second try, one skipped.
inline std::vector<Event> topic_run(Pupil& p) {
    // The same left-to-right rule numbers these 1 to 8 as listed and ties each answer to the
    // question above it; as arguments of a function call their order would not be fixed.
    return {p.shown("¿Primera?"),
            p.answer(1, true, 1),
            p.shown("¿Segunda?"),
            p.answer(0, false, 1),
            p.answer(1, true, 2),
            p.shown("¿Tercera?"),
            p.skip(),
            p.done(1, 1, 1)};
}

}  // namespace store_test
