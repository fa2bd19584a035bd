/*
 * Opens the data folder and builds the stores and limiters over one shared database, clock and
 * policy. Backend::open does the steps that can fail and only then calls the private constructor,
 * so a Backend that exists has an open database. The settings functions lease a connection for the
 * length of one call, asking for write access where they change a row.
 */
#include "Backend.h"

#include "Crypto.h"

namespace fs = std::filesystem;

std::expected<std::unique_ptr<Backend>, Failure> Backend::open(const fs::path& data_dir, const Clock& clock, AuthPolicy policy) {
    if (!init_crypto()) return std::unexpected(Failure{"libsodium could not start"});
    std::error_code ec;
    // A data folder made here is for its owner alone; one given that exists keeps its mode.
    const bool made = !fs::exists(data_dir, ec);
    // Has to follow the test for made, since it creates data_dir too on its way to "archives".
    fs::create_directories(data_dir / "archives", ec);
    if (ec) return std::unexpected(Failure{"cannot create " + (data_dir / "archives").string() + ": " + ec.message()});
    // Done before the database is opened, so its file is created inside a folder already closed to
    // others.
    if (made) fs::permissions(data_dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    auto database = Database::open(data_dir / "ombrelux.db");
    if (!database) return std::unexpected(database.error());
    // The constructor is private, which std::make_unique could not call.
    return std::unique_ptr<Backend>(new Backend(data_dir, clock, policy, std::move(*database)));
}

// Members are built in the order the class declares them, so the database, hasher and clock must
// stay declared before the stores that are given them. The clock is only referred to and must
// outlive the Backend.
Backend::Backend(fs::path data_dir, const Clock& clock, AuthPolicy policy, std::unique_ptr<Database> database)
    : m_data_dir(std::move(data_dir)),
      m_clock(clock),
      m_policy(policy),
      m_database(std::move(database)),
      m_users(*m_database, m_hasher, m_clock),
      m_sessions(*m_database, m_clock, m_policy),
      m_tokens(*m_database, m_clock, m_policy),
      m_projects(*m_database, m_clock, m_data_dir / "archives"),
      m_shares(*m_database, m_clock),
      m_outbox(*m_database, m_clock),
      m_sign_in_limiter(m_clock, m_policy.sign_in_failures, m_policy.limit_window_seconds),
      m_code_limiter(m_clock, m_policy.unknown_codes, m_policy.limit_window_seconds) {}

std::expected<std::optional<std::string>, Failure> Backend::setting(const std::string& key) {
    auto db = m_database->lease();
    if (!db) return std::unexpected(db.error());
    auto statement = (*db)->prepare("SELECT value FROM settings WHERE key = ?1", key);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->next();
    if (!row) return std::unexpected(row.error());
    // No row is a normal answer and not a failure.
    if (!*row) return std::nullopt;
    return statement->column_text(0);
}

std::expected<void, Failure> Backend::set_setting(const std::string& key, const std::string& value) {
    auto db = m_database->lease(Database::Access::write);
    if (!db) return std::unexpected(db.error());
    return (*db)->run("INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2", key, value);
}

std::expected<std::string, Failure> Backend::admin_key() {
    {
        auto db = m_database->lease(Database::Access::write);
        if (!db) return std::unexpected(db.error());
        // A fresh value is made on each call, but OR IGNORE drops it when the row exists, so two
        // first callers end up with the same key. The block gives the write lease back before
        // setting takes its own.
        if (auto ok = (*db)->run("INSERT OR IGNORE INTO settings(key, value) VALUES('admin_key', ?1)", random_hex(16)); !ok)
            return std::unexpected(ok.error());
    }
    auto key = setting("admin_key");
    if (!key) return std::unexpected(key.error());
    if (!*key) return std::unexpected(Failure{"admin key missing"});
    return **key;
}
