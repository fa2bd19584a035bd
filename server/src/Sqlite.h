#pragma once
// RAII owners over SQLite: a Connection owns one sqlite3*, a Statement one prepared statement.
// Values reach SQL only as bound parameters; the SQL text itself is always a literal.
//   Connection::open  ->  prepare(sql, args...)  ->  Statement::next()/column_*()  (or run())
//   Transaction: BEGIN IMMEDIATE on construction, ROLLBACK unless commit() was called.
#include "Failure.h"

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

class Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* statement) : m_db(db), m_statement(statement) {}

    void bind(int index, std::int64_t value) { sqlite3_bind_int64(m_statement.get(), index, value); }
    void bind(int index, int value) { sqlite3_bind_int64(m_statement.get(), index, value); }
    void bind(int index, std::string_view value) {
        sqlite3_bind_text(m_statement.get(), index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, const std::string& value) { bind(index, std::string_view(value)); }
    void bind(int index, const char* value) { bind(index, std::string_view(value)); }
    void bind(int index, std::nullopt_t) { sqlite3_bind_null(m_statement.get(), index); }
    template <class T> void bind(int index, const std::optional<T>& value) {
        if (value) bind(index, *value);
        else bind(index, std::nullopt);
    }

    // Steps once: true when a row is ready, false when the statement is done.
    [[nodiscard]] std::expected<bool, Failure> next();
    // Steps to the end; for statements that return no rows.
    [[nodiscard]] std::expected<void, Failure> run();

    [[nodiscard]] std::int64_t column_int(int column) const { return sqlite3_column_int64(m_statement.get(), column); }
    [[nodiscard]] std::string column_text(int column) const;
    [[nodiscard]] bool column_is_null(int column) const { return sqlite3_column_type(m_statement.get(), column) == SQLITE_NULL; }
    [[nodiscard]] std::optional<std::int64_t> column_optional_int(int column) const {
        if (column_is_null(column)) return std::nullopt;
        return column_int(column);
    }

private:
    sqlite3* m_db { nullptr };
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> m_statement;
};

class Connection {
public:
    // Opens (creating) the database file in WAL mode with foreign keys on.
    [[nodiscard]] static std::expected<Connection, Failure> open(const std::filesystem::path& file);

    // Prepares the literal SQL and binds args to ?1, ?2, ... in order.
    template <class... Args>
    [[nodiscard]] std::expected<Statement, Failure> prepare(std::string_view sql, const Args&... args) {
        auto statement = prepare_plain(sql);
        if (!statement) return statement;
        int index = 1;
        (statement->bind(index++, args), ...);
        return statement;
    }
    // Prepare, bind and run a statement that returns no rows.
    template <class... Args>
    [[nodiscard]] std::expected<void, Failure> run(std::string_view sql, const Args&... args) {
        auto statement = prepare(sql, args...);
        if (!statement) return std::unexpected(statement.error());
        return statement->run();
    }
    // Runs a fixed script of several statements (the schema); takes no values.
    [[nodiscard]] std::expected<void, Failure> exec_script(const char* sql);

    [[nodiscard]] std::int64_t last_insert_id() const { return sqlite3_last_insert_rowid(m_db.get()); }
    [[nodiscard]] int changes() const { return sqlite3_changes(m_db.get()); }

private:
    explicit Connection(sqlite3* db) : m_db(db) {}
    [[nodiscard]] std::expected<Statement, Failure> prepare_plain(std::string_view sql);

    std::unique_ptr<sqlite3, SqliteCloser> m_db;
};

class Transaction {
public:
    [[nodiscard]] static std::expected<Transaction, Failure> begin(Connection& connection);
    Transaction(Transaction&& other) noexcept : m_connection(other.m_connection) { other.m_connection = nullptr; }
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    [[nodiscard]] std::expected<void, Failure> commit();

private:
    explicit Transaction(Connection& connection) : m_connection(&connection) {}
    Connection* m_connection { nullptr };
};
