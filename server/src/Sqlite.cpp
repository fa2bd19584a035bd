/*
 * Turns SQLite's result codes into expected values and keeps its handles owned from the moment
 * they exist. Statement::next is the one place that steps a statement, and run drives it to the
 * end. Connection sets up a database handle and compiles SQL on it, and Transaction brackets work
 * on a connection it does not own, which must therefore outlive it.
 */
#include "Sqlite.h"

std::expected<bool, Failure> Statement::next() {
    const int rc = sqlite3_step(m_statement.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(Failure{std::string("database: ") + sqlite3_errmsg(m_db)});
}

std::expected<void, Failure> Statement::run() {
    for (;;) {
        auto row = next();
        if (!row) return std::unexpected(row.error());
        if (!*row) return {};
    }
}

// NULL comes back as an empty string; use column_is_null to tell the two apart.
std::string Statement::column_text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement.get(), column));
    if (!text) return {};
    // The byte count is asked for after the text, since fetching the text may convert the value
    // and change its size. Passing it also keeps NUL bytes inside the text.
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(m_statement.get(), column)));
}

std::expected<Connection, Failure> Connection::open(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually hands back a handle even when opening fails, and it must be closed, so it is
    // owned before the result is checked. It is null when memory ran out.
    Connection connection(raw);
    if (rc != SQLITE_OK)
        return std::unexpected(Failure{"cannot open " + file.string() + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory")});
    sqlite3_busy_timeout(raw, 10000);
    if (auto ok = connection.exec_script("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;"); !ok)
        return std::unexpected(ok.error());
    return connection;
}

std::expected<void, Failure> Connection::exec_script(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db.get(), sql, nullptr, nullptr, &message) == SQLITE_OK) return {};
    Failure failure{std::string("database: ") + (message ? message : sqlite3_errmsg(m_db.get()))};
    sqlite3_free(message);
    return std::unexpected(failure);
}

std::expected<Statement, Failure> Connection::prepare_plain(std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    // The length is passed because a string_view need not end in a NUL.
    if (sqlite3_prepare_v2(m_db.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
        return std::unexpected(Failure{std::string("database: ") + sqlite3_errmsg(m_db.get())});
    return Statement(m_db.get(), raw);
}

std::expected<Transaction, Failure> Transaction::begin(Connection& connection) {
    // IMMEDIATE takes the write lock now, so a busy database shows up here and not halfway through
    // the work. On failure no Transaction exists, hence no stray ROLLBACK.
    if (auto ok = connection.exec_script("BEGIN IMMEDIATE"); !ok) return std::unexpected(ok.error());
    return Transaction(connection);
}

Transaction::~Transaction() {
    // The pointer is null after commit or a move, and then there is nothing to undo.
    if (m_connection) (void)m_connection->exec_script("ROLLBACK");
}

// Call this at most once, and not on a moved-from object: it uses the pointer and clears it, so
// that the destructor does not roll back again.
std::expected<void, Failure> Transaction::commit() {
    Connection* connection = m_connection;
    m_connection = nullptr;
    auto committed = connection->exec_script("COMMIT");
    // A connection goes back to the pool; it must not go back inside a transaction.
    if (!committed) (void)connection->exec_script("ROLLBACK");
    return committed;
}
