#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "resultados/sql_connection.h"

// A thin ownership layer over SQLite's C interface: a connection, a prepared statement and a transaction
// that each release what they hold. Only the SQLite store includes it.
namespace resultados::sqlite {

// A failed call, with SQLite's extended result code so the store can say what went wrong.
struct Failure : std::runtime_error {
    Failure(int code, const std::string& what) : std::runtime_error(what), code(code) {}
    int primary() const { return code & 0xff; }
    int code;
};

class Statement {
  public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds parameters 1, 2, ... in order and makes the statement ready to run again.
    template <typename... Values>
    Statement& with(const Values&... values) {
        reset();
        int at = 0;
        (bind(++at, values), ...);
        return *this;
    }
    // Binds the values to parameters 1, 2, ... in order.
    Statement& with_values(const sql::Values& values);
    // The column of that name: a statement names every column it gives.
    int column(std::string_view name) const;
    // Done with the rows for now: a statement left halfway would keep its snapshot.
    void done() { sqlite3_reset(statement_); }
    // Runs to the next row: false when there is none left.
    bool step();
    // Runs a statement that returns no rows.
    void run() {
        while (step()) {
        }
    }
    // The first column of the first row, if there is one, leaving the statement done: one left halfway
    // would keep the transaction from committing.
    std::optional<std::int64_t> first_integer();
    std::int64_t integer(int column) const;
    std::string text(int column) const;
    bool is_null(int column) const;

  private:
    void reset();
    void bind(int at, std::int64_t value);
    void bind(int at, int value) { bind(at, std::int64_t{value}); }
    void bind(int at, bool value) { bind(at, std::int64_t{value ? 1 : 0}); }
    void bind(int at, std::string_view value);
    void bind(int at, const std::string& value) { bind(at, std::string_view{value}); }
    void bind(int at, const std::optional<std::int64_t>& value);
    void check(int result) const;

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

class Connection {
  public:
    Connection(const std::string& path, int flags);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs statements that return no rows, several at once.
    void exec(const char* sql);
    std::int64_t changes() const { return sqlite3_changes64(db_); }
    sqlite3* get() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

// BEGIN IMMEDIATE at once: a writer takes the lock before it reads, so two writers never deadlock. Rolled
// back unless committed.
class Transaction {
  public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

  private:
    Connection& connection_;
    bool open_ = true;
};

}  // namespace resultados::sqlite
