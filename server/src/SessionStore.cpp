/*
 * Opens sessions and finds the user behind a session id. Rows are keyed by the hash of the id, so
 * open hands out the plain id once and user_of hashes what it is given before searching. Age is
 * judged on lookup, and open also clears out old rows now and then through forget_expired, on the
 * write connection it already holds.
 */
#include "SessionStore.h"

#include "Crypto.h"

std::expected<std::string, Failure> SessionStore::open(std::int64_t user_id, const std::string& family) {
    auto db = m_database.lease(Database::Access::write);
    if (!db) return std::unexpected(db.error());
    if (auto ok = forget_expired(**db); !ok) return std::unexpected(ok.error());
    const std::string id = random_hex(32);
    const std::int64_t now = m_clock.now();
    if (auto ok = (*db)->run("INSERT INTO sessions(id_hash, user_id, created_at, last_seen, family) VALUES(?1, ?2, ?3, ?3, ?4)",
                             sha256_hex(id), user_id, now, family);
        !ok)
        return std::unexpected(ok.error());
    return id;
}

std::expected<std::optional<std::int64_t>, Failure> SessionStore::user_of(const std::string& session_id) {
    // Ids from open have 64 characters; another length cannot match, so it is turned away without
    // a database access.
    if (session_id.size() != 64) return std::nullopt;
    auto db = m_database.lease();
    if (!db) return std::unexpected(db.error());
    const std::string hash = sha256_hex(session_id);
    auto statement = (*db)->prepare("SELECT user_id, created_at, last_seen FROM sessions WHERE id_hash = ?1", hash);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->next();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::nullopt;
    const std::int64_t user = statement->column_int(0);
    const std::int64_t created = statement->column_int(1);
    const std::int64_t last_seen = statement->column_int(2);
    const std::int64_t now = m_clock.now();
    // Either limit ends the session at the exact second. The result of the delete is ignored
    // because the session is refused whether or not the row goes.
    if (now - last_seen >= m_policy.session_idle_seconds || now - created >= m_policy.session_max_seconds) {
        (void)(*db)->run("DELETE FROM sessions WHERE id_hash = ?1", hash);
        return std::nullopt;
    }
    // Writing on every request would serialise all requests on the write lock; a few seconds of
    // slack in the idle time are harmless.
    if (now - last_seen >= last_seen_slack_seconds) (void)(*db)->run("UPDATE sessions SET last_seen = ?2 WHERE id_hash = ?1", hash, now);
    return user;
}

std::expected<void, Failure> SessionStore::forget_expired(Connection& db) {
    // Once a minute is enough; expired sessions are refused on lookup anyway.
    const std::int64_t now = m_clock.now();
    std::int64_t last = m_last_purge.load();
    // Of several threads that read the same last value, one wins the exchange and purges; the
    // others return at once.
    if (now - last < 60 || !m_last_purge.compare_exchange_strong(last, now)) return {};
    // The bounds mirror the test in user_of: last_seen <= now - idle is the same as now -
    // last_seen >= idle.
    return db.run("DELETE FROM sessions WHERE last_seen <= ?1 OR created_at <= ?2", now - m_policy.session_idle_seconds,
                  now - m_policy.session_max_seconds);
}
