/*
 * Creates, lists, withdraws and resolves shares, all held in one table. A share is live while its
 * withdrawn_at is null; withdrawing sets that time and leaves the row, so its code stays taken.
 * Methods that change rows lease a write connection, the others take the default lease. The kind
 * is stored as text, written through kind_name and turned back by read_share.
 */
#include "ShareStore.h"

#include "Crypto.h"

namespace {

// These words are stored in the table, and the SQL in share and the comparison in read_share spell
// "email" out too, so all of them must change together.
const char* kind_name(ShareKind kind) {
    switch (kind) {
    case ShareKind::code: return "code";
    case ShareKind::email: return "email";
    }
    return "code";
}

// Reads by position: the SELECT must list id, project_id, kind, code, contact and withdrawn_at in
// this order, as look_up and list_all do. A kind other than "email" reads as a code share.
ShareRecord read_share(const Statement& statement) {
    return ShareRecord{statement.column_int(0), statement.column_optional_int(1),
                       statement.column_text(2) == "email" ? ShareKind::email : ShareKind::code, statement.column_text(3),
                       statement.column_text(4), !statement.column_is_null(5)};
}

} // namespace

std::expected<std::string, Failure> ShareStore::share(std::int64_t project_id, ShareKind kind, const std::string& contact) {
    auto db = m_database.lease(Database::Access::write);
    if (!db) return std::unexpected(db.error());
    // Only e-mail shares are reused; sharing by code to the same contact again makes another share
    // with its own code. A withdrawn e-mail share does not count, so sharing anew after a
    // withdrawal gives a new code.
    if (kind == ShareKind::email) {
        auto existing = (*db)->prepare(
            "SELECT code FROM shares WHERE project_id = ?1 AND kind = 'email' AND contact = ?2 AND withdrawn_at IS NULL", project_id,
            contact);
        if (!existing) return std::unexpected(existing.error());
        auto row = existing->next();
        if (!row) return std::unexpected(row.error());
        if (*row) return existing->column_text(0);
    }
    // Collisions are rare (32^6 codes) but possible; the unique index tells us.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string code = random_share_code();
        // The search has no filter on withdrawn_at, so codes of withdrawn shares count as taken
        // too. With a million codes stored, about one draw in a thousand would hit one, so eight
        // tries are ample.
        auto taken = (*db)->prepare("SELECT 1 FROM shares WHERE code = ?1", code);
        if (!taken) return std::unexpected(taken.error());
        auto row = taken->next();
        if (!row) return std::unexpected(row.error());
        if (*row) continue;
        if (auto ok = (*db)->run("INSERT INTO shares(project_id, kind, code, contact, created_at) VALUES(?1, ?2, ?3, ?4, ?5)", project_id,
                                 kind_name(kind), code, contact, m_clock.now());
            !ok)
            return std::unexpected(ok.error());
        return code;
    }
    return std::unexpected(Failure{"no free share code found"});
}

std::expected<std::vector<std::string>, Failure> ShareStore::contacts(std::int64_t project_id, ShareKind kind) {
    auto db = m_database.lease();
    if (!db) return std::unexpected(db.error());
    // Grouping lists a contact once, placed by its oldest live share. With shares 1 to A, 2 to B
    // and 3 to A the result is A, B; once share 1 is withdrawn it is B, A.
    auto statement = (*db)->prepare(
        "SELECT contact FROM shares WHERE project_id = ?1 AND kind = ?2 AND withdrawn_at IS NULL GROUP BY contact ORDER BY MIN(id)",
        project_id, kind_name(kind));
    if (!statement) return std::unexpected(statement.error());
    std::vector<std::string> contacts;
    for (;;) {
        auto row = statement->next();
        if (!row) return std::unexpected(row.error());
        if (!*row) return contacts;
        contacts.push_back(statement->column_text(0));
    }
}

std::expected<int, Failure> ShareStore::withdraw(std::int64_t project_id, ShareKind kind, const std::string& contact) {
    auto db = m_database.lease(Database::Access::write);
    if (!db) return std::unexpected(db.error());
    // The test on withdrawn_at keeps the time of the first withdrawal and leaves earlier ones out
    // of the count, so repeating the call returns 0.
    if (auto ok = (*db)->run(
            "UPDATE shares SET withdrawn_at = ?4 WHERE project_id = ?1 AND kind = ?2 AND contact = ?3 AND withdrawn_at IS NULL",
            project_id, kind_name(kind), contact, m_clock.now());
        !ok)
        return std::unexpected(ok.error());
    // The count belongs to this connection's latest change, so it must be read before another
    // statement changes rows on it.
    return (*db)->changes();
}

// False means that the code is unknown or was withdrawn before; look_up can tell these two apart.
std::expected<bool, Failure> ShareStore::withdraw_code(const std::string& code) {
    auto db = m_database.lease(Database::Access::write);
    if (!db) return std::unexpected(db.error());
    if (auto ok = (*db)->run("UPDATE shares SET withdrawn_at = ?2 WHERE code = ?1 AND withdrawn_at IS NULL", code, m_clock.now()); !ok)
        return std::unexpected(ok.error());
    return (*db)->changes() > 0;
}

std::expected<std::pair<CodeState, std::optional<ShareRecord>>, Failure> ShareStore::look_up(const std::string& code) {
    auto db = m_database.lease();
    if (!db) return std::unexpected(db.error());
    auto statement =
        (*db)->prepare("SELECT id, project_id, kind, code, contact, withdrawn_at FROM shares WHERE code = ?1", code);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->next();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::pair{CodeState::unknown, std::optional<ShareRecord>{}};
    ShareRecord share = read_share(*statement);
    // A share whose project was deleted is reported as withdrawn even if its withdrawn_at is null.
    // The record is left out here, so callers find one only with CodeState::active.
    if (share.withdrawn || !share.project_id) return std::pair{CodeState::withdrawn, std::optional<ShareRecord>{}};
    return std::pair{CodeState::active, std::optional<ShareRecord>{share}};
}

// Includes withdrawn shares and those of deleted projects, so callers must check the record's
// fields themselves.
std::expected<std::vector<ShareRecord>, Failure> ShareStore::list_all() {
    auto db = m_database.lease();
    if (!db) return std::unexpected(db.error());
    auto statement = (*db)->prepare("SELECT id, project_id, kind, code, contact, withdrawn_at FROM shares ORDER BY id");
    if (!statement) return std::unexpected(statement.error());
    std::vector<ShareRecord> shares;
    for (;;) {
        auto row = statement->next();
        if (!row) return std::unexpected(row.error());
        if (!*row) return shares;
        shares.push_back(read_share(*statement));
    }
}
