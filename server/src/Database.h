#pragma once
// The service's SQLite database: schema on open, and a pool of connections so that the
// server's worker threads each use their own (WAL lets readers run beside the one writer).
// lease() hands out a connection for the caller's scope; it goes back to the pool after.
// A lease for writing also holds the process's write lock: writers of this process queue on
// it in turn, instead of on SQLite's busy handler, which backs off by sleeping.
#include "Failure.h"
#include "Sqlite.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

class Database {
public:
    enum class Access { read, write };

    class Lease {
    public:
        Lease(Database& owner, std::unique_ptr<Connection> connection, std::unique_lock<std::mutex> write_lock)
            : m_owner(&owner), m_connection(std::move(connection)), m_write_lock(std::move(write_lock)) {}
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        Connection& operator*() { return *m_connection; }
        Connection* operator->() { return m_connection.get(); }

    private:
        Database* m_owner { nullptr };
        std::unique_ptr<Connection> m_connection;
        std::unique_lock<std::mutex> m_write_lock;
    };

    // Opens the file, creates the tables that are missing.
    [[nodiscard]] static std::expected<std::unique_ptr<Database>, Failure> open(const std::filesystem::path& file);

    [[nodiscard]] std::expected<Lease, Failure> lease(Access access = Access::read);

private:
    explicit Database(std::filesystem::path file) : m_file(std::move(file)) {}
    void give_back(std::unique_ptr<Connection> connection);

    std::filesystem::path m_file;
    std::mutex m_mutex;        // guards m_idle
    std::mutex m_write_mutex;  // held by write leases
    std::vector<std::unique_ptr<Connection>> m_idle;
};
