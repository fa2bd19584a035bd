/*
 * Keeps the user accounts: adds, finds, lists and removes them, and checks passwords against the
 * stored hash. Hashing and verifying are left to m_hasher and happen while no connection is leased
 * by the method, so other requests can use the pool meanwhile. Results separate a database
 * failure, which is the error, from a user who is not there, which is an empty optional or false.
 */
#include "UserStore.h"

#include "Names.h"

std::expected<User, Failure> UserStore::add(const std::string& name, const std::string& password) {
    // The cheap checks on the input come first, so a bad name or password costs neither a query
    // nor a hash.
    if (auto problem = check_user_name(name)) return std::unexpected(Failure{*problem});
    if (password.empty()) return std::unexpected(Failure{"password is empty"});
    // The limit counts bytes, not characters: 600 letters that take two bytes each in UTF-8 make
    // 1200 and are refused.
    if (password.size() > 1024) return std::unexpected(Failure{"password is longer than 1024 bytes"});
    // find gives its connection back before it returns, so this method does not hold one while it
    // leases another below.
    auto existing = find(name);
    if (!existing) return std::unexpected(existing.error());
    if (*existing) return std::unexpected(Failure{"user " + name + " exists already"});
    auto hash = m_hasher.hash(password);
    if (!hash) return std::unexpected(hash.error());
    auto db = m_database.lease(Database::Access::write);
    if (!db) return std::unexpected(db.error());
    if (auto ok = (*db)->run("INSERT INTO users(name, password_hash, created_at) VALUES(?1, ?2, ?3)", name, *hash, m_clock.now()); !ok)
        return std::unexpected(ok.error());
    // The new id is kept per connection, so it has to be read from the one that did the insert,
    // while it is still leased.
    return User{(*db)->last_insert_id(), name};
}

// Gives the user when the password matches. An unknown name and a wrong password both give
// nothing, so a caller cannot tell them apart by the result.
std::expected<std::optional<User>, Failure> UserStore::check_password(const std::string& name, const std::string& password) {
    std::optional<User> user;
    // Declared outside the block so that the hash outlives the statement and the lease, which both
    // end with it.
    std::string stored_hash;
    {
        auto db = m_database.lease();
        if (!db) return std::unexpected(db.error());
        auto statement = (*db)->prepare("SELECT id, name, password_hash FROM users WHERE name = ?1", name);
        if (!statement) return std::unexpected(statement.error());
        auto row = statement->next();
        if (!row) return std::unexpected(row.error());
        if (*row) {
            user = User{statement->column_int(0), statement->column_text(1)};
            stored_hash = statement->column_text(2);
        }
    }
    if (!user) {
        // An unknown name still sends the password through the hasher, so this path does not
        // simply return early.
        m_hasher.verify_nothing(password);
        return std::nullopt;
    }
    if (!m_hasher.verify(stored_hash, password)) return std::nullopt;
    return user;
}

// The password hash is not selected, so a User from here cannot carry it; check_password has its
// own query for that.
std::expected<std::optional<User>, Failure> UserStore::find(const std::string& name) {
    auto db = m_database.lease();
    if (!db) return std::unexpected(db.error());
    auto statement = (*db)->prepare("SELECT id, name FROM users WHERE name = ?1", name);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->next();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::nullopt;
    return User{statement->column_int(0), statement->column_text(1)};
}

std::expected<std::optional<User>, Failure> UserStore::find(std::int64_t id) {
    auto db = m_database.lease();
    if (!db) return std::unexpected(db.error());
    auto statement = (*db)->prepare("SELECT id, name FROM users WHERE id = ?1", id);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->next();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::nullopt;
    return User{statement->column_int(0), statement->column_text(1)};
}

// Ordered by id, and an empty table gives an empty list, not a failure. A failure midway drops the
// users read so far.
std::expected<std::vector<User>, Failure> UserStore::list() {
    auto db = m_database.lease();
    if (!db) return std::unexpected(db.error());
    auto statement = (*db)->prepare("SELECT id, name FROM users ORDER BY id");
    if (!statement) return std::unexpected(statement.error());
    std::vector<User> users;
    for (;;) {
        auto row = statement->next();
        if (!row) return std::unexpected(row.error());
        if (!*row) return users;
        users.push_back(User{statement->column_int(0), statement->column_text(1)});
    }
}

// Deleting a name that matches no row is not an error in SQL, so the number of changed rows tells
// whether the user existed.
std::expected<bool, Failure> UserStore::remove(const std::string& name) {
    auto db = m_database.lease(Database::Access::write);
    if (!db) return std::unexpected(db.error());
    if (auto ok = (*db)->run("DELETE FROM users WHERE name = ?1", name); !ok) return std::unexpected(ok.error());
    return (*db)->changes() > 0;
}
