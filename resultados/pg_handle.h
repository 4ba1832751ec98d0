#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A thin ownership layer over libpq: a connection, a result and a transaction that each release what they
// hold. Only the PostgreSQL store includes it; one connection belongs to one thread, as libpq asks.
namespace resultados::pg {

// A failed call: the SQLSTATE when the server gave one, and whether the connection itself is gone (then
// the next call must reconnect; any other failure leaves the connection usable).
struct Failure : std::runtime_error {
    Failure(const std::string& what, std::string sqlstate, bool connection_lost)
        : std::runtime_error(what), sqlstate(std::move(sqlstate)), connection_lost(connection_lost) {}
    std::string sqlstate;
    bool connection_lost;
};

class Result {
  public:
    explicit Result(PGresult* result) : result_(result) {}
    int rows() const { return PQntuples(result_.get()); }
    std::string text(int row, int column) const;
    std::int64_t integer(int row, int column) const;
    bool is_null(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
    // The column of that name: a statement names every column it gives.
    int column(std::string_view name) const;
    // Rows changed by an INSERT, UPDATE or DELETE.
    std::int64_t changed() const;

  private:
    struct Clear {
        void operator()(PGresult* result) const { PQclear(result); }
    };
    std::unique_ptr<PGresult, Clear> result_;
};

// A parameter in libpq's text form; no value is SQL's NULL.
using Parameter = std::optional<std::string>;

inline Parameter parameter(std::int64_t value) { return std::to_string(value); }
inline Parameter parameter(int value) { return std::to_string(value); }
inline Parameter parameter(bool value) { return value ? "t" : "f"; }
inline Parameter parameter(std::string_view value) { return std::string(value); }
inline Parameter parameter(const std::string& value) { return value; }
inline Parameter parameter(const char* value) { return std::string(value); }
inline Parameter parameter(const std::optional<std::int64_t>& value) {
    return value ? parameter(*value) : std::nullopt;
}

class Connection {
  public:
    // Connects at once: `location` is a URL or libpq's key=value form. Throws Failure.
    explicit Connection(const std::string& location);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // One statement with parameters $1, $2, ... in order. Not prepared by name: a pooler may give each
    // transaction another session, which would not have it.
    template <typename... Values>
    Result query(std::string_view sql, const Values&... values) {
        return query_with(sql, {parameter(values)...});
    }
    Result query_with(std::string_view sql, const std::vector<Parameter>& parameters);
    // Statements with no parameter, several at once.
    void exec(const char* sql);
    bool usable() const { return PQstatus(connection_.get()) == CONNECTION_OK; }

  private:
    Result checked(PGresult* raw) const;
    [[noreturn]] void fail(const PGresult* result) const;
    std::string refusal_state(const std::string& message, const char* const* keywords,
                              const char* const* values) const;

    struct Finish {
        void operator()(PGconn* connection) const { PQfinish(connection); }
    };
    std::unique_ptr<PGconn, Finish> connection_;
};

// BEGIN at once; rolled back unless committed.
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

}  // namespace resultados::pg
