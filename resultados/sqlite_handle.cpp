/*
 * Wraps SQLite's C calls so that destructors release the handles and failed results become Failure
 * exceptions. Statement and Connection::exec report through fail(), which reads the code and
 * message off the connection. A Statement borrows its sqlite3 handle, so it must not outlive the
 * Connection it came from: values are bound, step() moves through the rows, and a reset makes it
 * ready to run again. Transaction borrows a Connection in the same way.
 */
#include "resultados/sqlite_handle.h"

namespace resultados::sqlite {
namespace {

// The connection holds the code and message of its latest failed call, so this must run before
// anything else uses it.
[[noreturn]] void fail(sqlite3* db, int result) {
    throw Failure(db != nullptr ? sqlite3_extended_errcode(db) : result,
                  db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result));
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    check(sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                             &statement_, nullptr));
}

Statement::~Statement() { sqlite3_finalize(statement_); }

bool Statement::step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    check(result);
    return false;
}

std::optional<std::int64_t> Statement::first_integer() {
    std::optional<std::int64_t> value;
    if (step()) value = integer(0);
    sqlite3_reset(statement_);
    return value;
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Statement::text(int column) const {
    // The text is asked for before its length, so that sqlite3_column_bytes counts the UTF-8 bytes
    // just produced. NULL comes out as an empty string, which is_null() tells apart.
    const unsigned char* bytes = sqlite3_column_text(statement_, column);
    if (bytes == nullptr) return {};
    return {reinterpret_cast<const char*>(bytes),
            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

bool Statement::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

void Statement::reset() {
    // A failure of the last run was reported by its step; reset repeats it, so its result is not checked.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

void Statement::bind(int at, std::int64_t value) { check(sqlite3_bind_int64(statement_, at, value)); }

void Statement::bind(int at, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary may be bound.
    check(sqlite3_bind_text64(statement_, at, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void Statement::bind(int at, const std::optional<std::int64_t>& value) {
    check(value ? sqlite3_bind_int64(statement_, at, *value) : sqlite3_bind_null(statement_, at));
}

Statement& Statement::with_values(const sql::Values& values) {
    reset();
    int at = 0;
    for (const sql::Value& value : values) {
        ++at;
        if (const auto* number = std::get_if<std::int64_t>(&value))
            bind(at, *number);
        else if (const auto* text = std::get_if<std::string>(&value))
            bind(at, std::string_view{*text});
        else
            check(sqlite3_bind_null(statement_, at));
    }
    return *this;
}

int Statement::column(std::string_view name) const {
    for (int at = 0, count = sqlite3_column_count(statement_); at < count; ++at)
        if (name == sqlite3_column_name(statement_, at)) return at;
    throw Failure(SQLITE_MISUSE, "ninguna columna se llama «" + std::string(name) + "»");
}

void Statement::check(int result) const {
    if (result != SQLITE_OK) fail(db_, result);
}

Connection::Connection(const std::string& path, int flags) {
    const int result = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_EXRESCODE, nullptr);
    // A failed opening may still hand over a handle, and the destructor does not run when this
    // constructor throws, so it is closed here, after its message has been copied.
    if (result != SQLITE_OK) {
        const Failure failure(result, db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(result));
        sqlite3_close(db_);
        throw failure;
    }
}

Connection::~Connection() { sqlite3_close_v2(db_); }

void Connection::exec(const char* sql) {
    if (const int result = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); result != SQLITE_OK)
        fail(db_, result);
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
    connection_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (open_) sqlite3_exec(connection_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    connection_.exec("COMMIT");
    // If COMMIT throws, open_ stays true and the destructor rolls back.
    open_ = false;
}

}  // namespace resultados::sqlite
