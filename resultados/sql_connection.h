#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The little every SQL database the store keeps results in is asked for: statements with parameters, rows
// read by their fields' names, and transactions. The store's core speaks only this; a database's own module
// implements it over its library.
namespace resultados::sql {

// A parameter: SQL's NULL, an integer or a text. Truth values are the integers 0 and 1 in every database.
using Value = std::variant<std::monostate, std::int64_t, std::string>;
using Values = std::vector<Value>;

inline Value value(std::int64_t v) { return v; }
inline Value value(int v) { return std::int64_t{v}; }
inline Value value(bool v) { return std::int64_t{v ? 1 : 0}; }
inline Value value(std::string_view v) { return std::string(v); }
inline Value value(const std::string& v) { return v; }
inline Value value(const char* v) { return std::string(v); }
inline Value value(const std::optional<std::int64_t>& v) { return v ? Value(*v) : Value(); }

template <typename... Given>
Values values(const Given&... given) {
    return {value(given)...};
}

// A result's rows, one at a time; a field is found by the name the statement gives it.
class Rows {
  public:
    virtual ~Rows() = default;
    // Moves to the next row: false when there is none left.
    virtual bool next() = 0;
    virtual std::string text(std::string_view field) const = 0;
    virtual std::int64_t integer(std::string_view field) const = 0;
    virtual bool is_null(std::string_view field) const = 0;
    int whole(std::string_view field) const { return static_cast<int>(integer(field)); }
};

enum class Access {
    read,   // one snapshot: every statement sees what was committed when the first began
    write,  // the database's write lock or its row locks, as it takes them; all of it or nothing
};

// One connection, used by one thread. Its failures are its database's own exceptions, which the database's
// store turns into the teacher's messages.
class Connection {
  public:
    virtual ~Connection() = default;
    virtual std::unique_ptr<Rows> query(const std::string& statement, const Values& parameters) = 0;
    // A statement that returns no rows: how many rows it changed.
    virtual std::int64_t run(const std::string& statement, const Values& parameters) = 0;
    // The statement once for each of the rows, in as few round trips as the database allows: its statement
    // may take each parameter as an array of the rows' values (PostgreSQL), or run once a row (SQLite).
    virtual void run_each(const std::string& statement, const std::vector<Values>& rows) = 0;
    virtual void begin(Access access) = 0;
    virtual void commit() = 0;
    virtual void roll_back() noexcept = 0;
};

// Begun at once; rolled back unless committed.
class Transaction {
  public:
    Transaction(Connection& connection, Access access) : connection_(connection) {
        connection_.begin(access);
    }
    ~Transaction() {
        if (open_) connection_.roll_back();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        open_ = false;
        connection_.commit();
    }

  private:
    Connection& connection_;
    bool open_ = true;
};

}  // namespace resultados::sql
