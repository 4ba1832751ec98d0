/*
 * Turns libpq's C calls into owned objects and exceptions. Each statement, with or without
 * parameters, ends in checked, which takes the result into a Result and hands a failure to fail;
 * that throws a Failure with the SQLSTATE and whether the connection survived. A refused
 * connection takes another way, since there is no result to ask: refusal_state works the state
 * out. Transaction sends its BEGIN, COMMIT and ROLLBACK through the same exec as any other
 * statement.
 */
#include "resultados/pg_handle.h"

#include <array>
#include <charconv>

namespace resultados::pg {
namespace {

std::string trimmed(const char* message) {
    // libpq's messages end in a line break, which would split the sentence they are put into; a
    // null one reads as empty.
    std::string text = message != nullptr ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

std::string Result::text(int row, int column) const {
    return {PQgetvalue(result_.get(), row, column),
            static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
}

std::int64_t Result::integer(int row, int column) const {
    const char* value = PQgetvalue(result_.get(), row, column);
    const char* end = value + PQgetlength(result_.get(), row, column);
    std::int64_t number = 0;
    // A NULL, which libpq gives as empty text, or text that starts with no number leaves the 0:
    // ask is_null first where the two must be told apart.
    std::from_chars(value, end, number);
    return number;
}

int Result::column(std::string_view name) const {
    const int at = PQfnumber(result_.get(), std::string(name).c_str());
    if (at < 0) throw Failure("ninguna columna se llama «" + std::string(name) + "»", "", false);
    return at;
}

std::int64_t Result::changed() const {
    const char* count = PQcmdTuples(result_.get());
    std::int64_t number = 0;
    // The count is empty for a statement that has none, and then reads 0.
    std::from_chars(count, count + std::char_traits<char>::length(count), number);
    return number;
}

Connection::Connection(const std::string& location) {
    // Ours come first, so that anything the location says overrides them: a class must not hang for minutes
    // on a server that went away, and the server's notices ("already exists, skipping") are no news.
    const std::array<const char*, 10> keywords{"connect_timeout",
                                               "keepalives_idle",
                                               "keepalives_interval",
                                               "keepalives_count",
                                               "tcp_user_timeout",
                                               "application_name",
                                               "client_encoding",
                                               "options",
                                               "dbname",
                                               nullptr};
    const std::array<const char*, 10> values{"5",
                                             "10",
                                             "5",
                                             "2",
                                             "20000",
                                             "trivelmandusa",
                                             "UTF8",
                                             "-c client_min_messages=warning",
                                             location.c_str(),
                                             nullptr};
    // The final 1 has libpq expand dbname as a whole connection string; standing last, its
    // keywords replace the ones before it.
    connection_.reset(PQconnectdbParams(keywords.data(), values.data(), 1));
    if (connection_ == nullptr) throw Failure("sin memoria para la conexión", "", true);
    // A refused connection is still an object, and holds the message until it is freed.
    if (!usable()) {
        const std::string message = trimmed(PQerrorMessage(connection_.get()));
        throw Failure(message, refusal_state(message, keywords.data(), values.data()), true);
    }
}

// libpq keeps the SQLSTATE of a refused connection to itself: the state is told from what it does show
// (whether a password was asked for, whether the server answers at all) and, for the server's own
// refusals, from its message, in English or in Spanish. None is as good as an unknown cause.
std::string Connection::refusal_state(const std::string& message, const char* const* keywords,
                                      const char* const* values) const {
    if (PQconnectionNeedsPassword(connection_.get()) != 0) return "28P01";
    // The ping opens a connection of its own and needs no valid user or password, so it tells a
    // silent server from one that answered and refused.
    switch (PQpingParams(keywords, values, 1)) {
        case PQPING_NO_RESPONSE:
            return "08001";
        case PQPING_REJECT:
            return "57P03";
        default:
            break;
    }
    const auto says = [&](std::string_view words) { return message.find(words) != std::string::npos; };
    if ((says("database \"") && says("\" does not exist")) || says("no existe la base de datos"))
        return "3D000";
    if (says("password authentication failed") || says("autentificación password falló")) return "28P01";
    if ((says("role \"") && says("\" does not exist")) || says("no existe el rol")) return "28000";
    return "";
}

// Sent without a BEGIN, several statements in one call are a single transaction to the server.
void Connection::exec(const char* sql) { checked(PQexec(connection_.get(), sql)); }

Result Connection::query_with(std::string_view sql, const std::vector<Parameter>& parameters) {
    std::vector<const char*> values;
    values.reserve(parameters.size());
    // The pointers borrow the parameters' text, which outlives the call; a null one is SQL's NULL.
    for (const Parameter& value : parameters) values.push_back(value ? value->c_str() : nullptr);
    return checked(PQexecParams(connection_.get(), std::string(sql).c_str(), static_cast<int>(values.size()),
                                nullptr, values.data(), nullptr, nullptr, 0));
}

Result Connection::checked(PGresult* raw) const {
    // Owned before the check, so the result is freed even when fail throws, yet fail can still
    // read it.
    Result result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (raw == nullptr || (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)) fail(raw);
    return result;
}

void Connection::fail(const PGresult* result) const {
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* message = result != nullptr ? PQresultErrorMessage(result) : nullptr;
    // With no result, or one without a message, the connection has the cause.
    if (message == nullptr || message[0] == '\0') message = PQerrorMessage(connection_.get());
    throw Failure(trimmed(message), state != nullptr ? state : "", !usable());
}

Transaction::Transaction(Connection& connection) : connection_(connection) { connection_.exec("BEGIN"); }

Transaction::~Transaction() {
    if (open_ && connection_.usable()) {
        try {
            connection_.exec("ROLLBACK");
        } catch (const Failure&) {
            // The server ends a transaction of a connection it lost on its own.
        }
    }
}

void Transaction::commit() {
    // Cleared first: if COMMIT fails, the destructor must not send a ROLLBACK after it.
    open_ = false;
    connection_.exec("COMMIT");
}

}  // namespace resultados::pg
