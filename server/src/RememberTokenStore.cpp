/*
 * Issues sign-in tokens and swaps a redeemed one for a new token of the same family. The table
 * holds a SHA-256 hash of the token, and a replaced row is kept with its replaced_at time so that
 * late reuse can be recognised. Such reuse ends the whole family, sessions included.
 */
#include "RememberTokenStore.h"

#include "Crypto.h"

std::expected<TokenSignIn, Failure> RememberTokenStore::issue(std::int64_t user_id) {
    auto db = m_database.lease(Database::Access::write);
    if (!db) return std::unexpected(db.error());
    const std::int64_t now = m_clock.now();
    std::int64_t last = m_last_purge.load();
    // Purges at most about once a minute: with last at 100, 159 skips and 160 purges. When several
    // threads get here together, the exchange lets one through.
    if (now - last >= 60 && m_last_purge.compare_exchange_strong(last, now)) {
        if (auto ok = (*db)->run("DELETE FROM remember_tokens WHERE expires_at <= ?1", now); !ok) return std::unexpected(ok.error());
    }
    const std::string family = random_hex(16);
    auto token = insert(**db, user_id, family);
    if (!token) return std::unexpected(token.error());
    return TokenSignIn{user_id, *token, family};
}

std::expected<std::optional<TokenSignIn>, Failure> RememberTokenStore::redeem(const std::string& token) {
    // insert makes tokens of 32 random bytes, 64 hex digits, so another length is refused before a
    // write lease is taken.
    if (token.size() != 64) return std::nullopt;
    auto db = m_database.lease(Database::Access::write);
    if (!db) return std::unexpected(db.error());
    auto transaction = Transaction::begin(**db);
    if (!transaction) return std::unexpected(transaction.error());
    const std::string hash = sha256_hex(token);
    auto statement = (*db)->prepare("SELECT user_id, family, expires_at, replaced_at FROM remember_tokens WHERE token_hash = ?1", hash);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->next();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::nullopt;
    const std::int64_t user = statement->column_int(0);
    const std::string family = statement->column_text(1);
    const std::int64_t expires = statement->column_int(2);
    const std::optional<std::int64_t> replaced = statement->column_optional_int(3);
    const std::int64_t now = m_clock.now();
    if (now >= expires) return std::nullopt;
    // With a grace of 30 seconds and a replacement at 1000, use at 1030 still works and use at
    // 1031 ends the family.
    if (replaced && now - *replaced > m_policy.token_grace_seconds) {
        if (auto ok = (*db)->run("DELETE FROM remember_tokens WHERE family = ?1", family); !ok) return std::unexpected(ok.error());
        if (auto ok = (*db)->run("DELETE FROM sessions WHERE family = ?1", family); !ok) return std::unexpected(ok.error());
        // This path refuses the token but still has to commit, or the deletions would not last.
        if (auto ok = transaction->commit(); !ok) return std::unexpected(ok.error());
        return std::nullopt;
    }
    // The first replacement time is kept, so repeated use does not extend the grace.
    if (!replaced) {
        if (auto ok = (*db)->run("UPDATE remember_tokens SET replaced_at = ?2 WHERE token_hash = ?1", hash, now); !ok)
            return std::unexpected(ok.error());
    }
    // Within the grace an already replaced token also gets a fresh one, so two requests sent with
    // the same token can both succeed.
    auto fresh = insert(**db, user, family);
    if (!fresh) return std::unexpected(fresh.error());
    if (auto ok = transaction->commit(); !ok) return std::unexpected(ok.error());
    return TokenSignIn{user, *fresh, family};
}

// The lifetime counts from this insert, so a redeem starts a new one. The plain token goes back to
// the caller and is not stored.
std::expected<std::string, Failure> RememberTokenStore::insert(Connection& db, std::int64_t user_id, const std::string& family) {
    const std::string token = random_hex(32);
    const std::int64_t now = m_clock.now();
    if (auto ok = db.run("INSERT INTO remember_tokens(token_hash, user_id, family, created_at, expires_at) VALUES(?1, ?2, ?3, ?4, ?5)",
                         sha256_hex(token), user_id, family, now, now + m_policy.token_lifetime_seconds);
        !ok)
        return std::unexpected(ok.error());
    return token;
}
