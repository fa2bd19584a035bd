#pragma once
// The accounts: a unique name and an argon2id password hash per user.
#include "Clock.h"
#include "Database.h"
#include "PasswordHasher.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

struct User {
    std::int64_t id { 0 };
    std::string name;
};

class UserStore {
public:
    UserStore(Database& database, PasswordHasher& hasher, const Clock& clock)
        : m_database(database), m_hasher(hasher), m_clock(clock) {}

    // Adds a user; refuses a taken or malformed name and an empty password.
    [[nodiscard]] std::expected<User, Failure> add(const std::string& name, const std::string& password);
    // The user whose name and password match; nothing for an unknown name or a wrong password.
    [[nodiscard]] std::expected<std::optional<User>, Failure> check_password(const std::string& name, const std::string& password);
    [[nodiscard]] std::expected<std::optional<User>, Failure> find(const std::string& name);
    [[nodiscard]] std::expected<std::optional<User>, Failure> find(std::int64_t id);
    [[nodiscard]] std::expected<std::vector<User>, Failure> list();
    // Removes the user with their projects, sessions and tokens; false when there is none.
    [[nodiscard]] std::expected<bool, Failure> remove(const std::string& name);

private:
    Database& m_database;
    PasswordHasher& m_hasher;
    const Clock& m_clock;
};
