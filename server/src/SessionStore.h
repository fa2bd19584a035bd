#pragma once
// Server sessions, carried by the "JSESSIONID" cookie. The id is random; only its SHA-256 is
// stored. A session ends after an idle time or a maximum age, whichever comes first.
#include "AuthPolicy.h"
#include "Clock.h"
#include "Database.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

class SessionStore {
public:
    SessionStore(Database& database, const Clock& clock, const AuthPolicy& policy)
        : m_database(database), m_clock(clock), m_policy(policy) {}

    // A new session for the user, begun by a sign-in of that remember-me family; returns the id
    // to send as the cookie value. Revoking the family ends the session.
    [[nodiscard]] std::expected<std::string, Failure> open(std::int64_t user_id, const std::string& family);
    // The user of a live session, refreshing its idle time (a write at most every few seconds);
    // nothing when unknown or expired.
    [[nodiscard]] std::expected<std::optional<std::int64_t>, Failure> user_of(const std::string& session_id);

private:
    static constexpr std::int64_t last_seen_slack_seconds = 5;
    [[nodiscard]] std::expected<void, Failure> forget_expired(Connection& db);

    Database& m_database;
    const Clock& m_clock;
    const AuthPolicy& m_policy;
    std::atomic<std::int64_t> m_last_purge { 0 };
};
