#pragma once
// Remember-me tokens, carried by the "QUORVEL" cookie. Only their SHA-256 is stored. A token
// is used once: signing in with it returns a fresh token of the same family and marks the old
// one replaced. A replaced token still works for a short grace time, because two screens of
// one device may sign in with the same stored token at once. A replaced token shown after its
// grace time means the token was copied: the whole family is revoked.
#include "AuthPolicy.h"
#include "Clock.h"
#include "Database.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

struct TokenSignIn {
    std::int64_t user_id { 0 };
    std::string new_token;
    std::string family;
};

class RememberTokenStore {
public:
    RememberTokenStore(Database& database, const Clock& clock, const AuthPolicy& policy)
        : m_database(database), m_clock(clock), m_policy(policy) {}

    // A token of a new family, after a password sign-in.
    [[nodiscard]] std::expected<TokenSignIn, Failure> issue(std::int64_t user_id);
    // Redeems a token; nothing when it is unknown, expired, or replaced too long ago. Revoking a
    // family also ends the sessions its sign-ins opened.
    [[nodiscard]] std::expected<std::optional<TokenSignIn>, Failure> redeem(const std::string& token);

private:
    [[nodiscard]] std::expected<std::string, Failure> insert(Connection& db, std::int64_t user_id, const std::string& family);

    Database& m_database;
    const Clock& m_clock;
    const AuthPolicy& m_policy;
    std::atomic<std::int64_t> m_last_purge { 0 };
};
