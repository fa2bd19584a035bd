#pragma once
// Everything the service keeps, on one data folder: the database, the archive folder and the
// stores over them, plus the policies and limiters. The web service and the admin commands
// both work on a Backend; it owns all of it and outlives their use.
#include "AuthPolicy.h"
#include "Clock.h"
#include "Database.h"
#include "Outbox.h"
#include "PasswordHasher.h"
#include "ProjectStore.h"
#include "RateLimiter.h"
#include "RememberTokenStore.h"
#include "SessionStore.h"
#include "ShareStore.h"
#include "UserStore.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class Backend {
public:
    // Opens (creating) the database "ombrelux.db" and the archive folder under data_dir.
    [[nodiscard]] static std::expected<std::unique_ptr<Backend>, Failure> open(const std::filesystem::path& data_dir,
                                                                               const Clock& clock, AuthPolicy policy = {});

    const std::filesystem::path& data_dir() const { return m_data_dir; }
    const Clock& clock() const { return m_clock; }
    const AuthPolicy& policy() const { return m_policy; }
    Database& database() { return *m_database; }
    UserStore& users() { return m_users; }
    SessionStore& sessions() { return m_sessions; }
    RememberTokenStore& tokens() { return m_tokens; }
    ProjectStore& projects() { return m_projects; }
    ShareStore& shares() { return m_shares; }
    Outbox& outbox() { return m_outbox; }
    RateLimiter& sign_in_limiter() { return m_sign_in_limiter; }
    RateLimiter& code_limiter() { return m_code_limiter; }
    PasswordHasher& hasher() { return m_hasher; }

    // A stored setting, and one set once: the first caller's value stays.
    [[nodiscard]] std::expected<std::optional<std::string>, Failure> setting(const std::string& key);
    [[nodiscard]] std::expected<void, Failure> set_setting(const std::string& key, const std::string& value);
    // The key of the local admin path, made on first use.
    [[nodiscard]] std::expected<std::string, Failure> admin_key();

private:
    Backend(std::filesystem::path data_dir, const Clock& clock, AuthPolicy policy, std::unique_ptr<Database> database);

    std::filesystem::path m_data_dir;
    const Clock& m_clock;
    AuthPolicy m_policy;
    std::unique_ptr<Database> m_database;
    PasswordHasher m_hasher;
    UserStore m_users;
    SessionStore m_sessions;
    RememberTokenStore m_tokens;
    ProjectStore m_projects;
    ShareStore m_shares;
    Outbox m_outbox;
    RateLimiter m_sign_in_limiter;
    RateLimiter m_code_limiter;
};
