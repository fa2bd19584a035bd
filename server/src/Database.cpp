/*
 * Brings the SQLite file to the current schema and keeps a pool of connections to it. open()
 * creates what is missing, adds later columns and puts its own connection into m_idle; lease()
 * takes an idle connection or opens another, and the Lease destructor gives it back. A write lease
 * takes m_write_mutex first and holds it for its whole life, while m_mutex is held just long
 * enough to touch m_idle.
 */
#include "Database.h"

namespace {

// Each statement does nothing when its table or index exists, so the script can run on every open.
// For the same reason a column added here does not reach an existing table; that takes an ALTER
// TABLE step as in open().
constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS projects(
  id INTEGER PRIMARY KEY,
  owner_id INTEGER REFERENCES users(id) ON DELETE CASCADE,  -- none for a featured sample
  name TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS views(
  id INTEGER PRIMARY KEY,
  project_id INTEGER NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  archive TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS views_of_project ON views(project_id, id);
CREATE TABLE IF NOT EXISTS shares(
  id INTEGER PRIMARY KEY,
  project_id INTEGER REFERENCES projects(id) ON DELETE SET NULL,
  kind TEXT NOT NULL CHECK (kind IN ('code', 'email')),
  code TEXT NOT NULL UNIQUE,
  contact TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  withdrawn_at INTEGER);
CREATE INDEX IF NOT EXISTS shares_of_project ON shares(project_id, kind);
CREATE TABLE IF NOT EXISTS sessions(
  id_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  family TEXT);  -- the remember-me family the sign-in began, revoked with it
CREATE TABLE IF NOT EXISTS remember_tokens(
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  family TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  replaced_at INTEGER);
CREATE INDEX IF NOT EXISTS tokens_of_family ON remember_tokens(family);
CREATE TABLE IF NOT EXISTS outbox(
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL,
  recipient TEXT NOT NULL,
  project TEXT NOT NULL DEFAULT '',
  subject TEXT NOT NULL,
  body TEXT NOT NULL,
  html TEXT,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS settings(
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL);
)sql";

// Columns added after the first release: a data folder made before them gets them on open.
std::expected<void, Failure> add_missing_columns(Connection& connection) {
    auto statement = connection.prepare("SELECT COUNT(*) FROM pragma_table_info('outbox') WHERE name = 'project'");
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->next();
    if (!row) return std::unexpected(row.error());
    if (*row && statement->column_int(0) > 0) return {};
    return connection.exec_script("ALTER TABLE outbox ADD COLUMN project TEXT NOT NULL DEFAULT '';");
}

} // namespace

Database::Lease::~Lease() {
    // A lease that was moved from has no connection left and returns nothing. The write lock is a
    // member, so it is released after this body, when the connection is already back in the pool.
    if (m_owner && m_connection) m_owner->give_back(std::move(m_connection));
}

std::expected<std::unique_ptr<Database>, Failure> Database::open(const std::filesystem::path& file) {
    // The constructor is private, which rules out std::make_unique here.
    std::unique_ptr<Database> database(new Database(file));
    auto connection = Connection::open(file);
    if (!connection) return std::unexpected(connection.error());
    if (auto ok = connection->exec_script(schema); !ok) return std::unexpected(ok.error());
    // Databases made before sessions knew their token family get the column.
    if (!connection->prepare("SELECT family FROM sessions LIMIT 0")) {
        // Reached when the probe does not compile, as happens when the column is missing. LIMIT 0
        // means that no row is needed for the test.
        if (auto ok = connection->exec_script("ALTER TABLE sessions ADD COLUMN family TEXT;"); !ok) return std::unexpected(ok.error());
    }
    // Kept out of the schema script: on an older database that script runs before the column
    // exists, and the index would fail.
    if (auto ok = connection->exec_script("CREATE INDEX IF NOT EXISTS sessions_of_family ON sessions(family);"); !ok)
        return std::unexpected(ok.error());
    if (auto ok = add_missing_columns(*connection); !ok) return std::unexpected(ok.error());
    database->m_idle.push_back(std::make_unique<Connection>(std::move(*connection)));
    return database;
}

std::expected<Database::Lease, Failure> Database::lease(Access access) {
    std::unique_lock<std::mutex> write_lock;
    // Taken before m_mutex, so a writer that waits here does not block readers at the pool. The
    // mutex is not recursive: a thread holding a write lease must not ask for a second one.
    if (access == Access::write) write_lock = std::unique_lock(m_write_mutex);
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            std::unique_ptr<Connection> connection = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(connection), std::move(write_lock));
        }
    }
    // Opened outside m_mutex, so other threads can use the pool meanwhile. There is no upper
    // limit: with one idle connection, three leases at once open two more, and all three stay in
    // the pool afterwards.
    auto connection = Connection::open(m_file);
    if (!connection) return std::unexpected(connection.error());
    return Lease(*this, std::make_unique<Connection>(std::move(*connection)), std::move(write_lock));
}

void Database::give_back(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(connection));
}
