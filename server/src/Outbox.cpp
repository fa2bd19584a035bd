/*
 * Writes messages as rows of the outbox table and reads them back by id or as a whole list. Each
 * call leases its own connection, with write access for the insert. A failed lease, statement or
 * row step ends the call with that Failure, while a missing row is a normal, empty result.
 */
#include "Outbox.h"

std::expected<std::int64_t, Failure> Outbox::add(const OutboxMessage& message) {
    auto db = m_database.lease(Database::Access::write);
    if (!db) return std::unexpected(db.error());
    // The message's own id and created_at are not read: the database gives the id and the clock
    // gives the time.
    if (auto ok = (*db)->run("INSERT INTO outbox(kind, recipient, project, subject, body, html, created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                             message.kind, message.recipient, message.project, message.subject, message.body, message.html,
                             m_clock.now());
        !ok)
        return std::unexpected(ok.error());
    return (*db)->last_insert_id();
}

std::expected<std::optional<OutboxMessage>, Failure> Outbox::find(std::int64_t id) {
    auto db = m_database.lease();
    if (!db) return std::unexpected(db.error());
    auto statement =
        (*db)->prepare("SELECT id, kind, recipient, project, subject, body, html, created_at FROM outbox WHERE id = ?1", id);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->next();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::nullopt;
    // Columns are counted from 0 in SELECT order, so a change to the query must be matched here.
    // html is filled in afterwards, so that a NULL column stays nullopt.
    OutboxMessage message{statement->column_int(0), statement->column_text(1), statement->column_text(2), statement->column_text(3),
                          statement->column_text(4), statement->column_text(5), std::nullopt, statement->column_int(7)};
    if (!statement->column_is_null(6)) message.html = statement->column_text(6);
    return message;
}

std::expected<std::vector<OutboxMessage>, Failure> Outbox::list() {
    auto db = m_database.lease();
    if (!db) return std::unexpected(db.error());
    auto statement = (*db)->prepare("SELECT id, kind, recipient, project, subject, body, created_at FROM outbox ORDER BY id");
    if (!statement) return std::unexpected(statement.error());
    std::vector<OutboxMessage> messages;
    for (;;) {
        auto row = statement->next();
        if (!row) return std::unexpected(row.error());
        if (!*row) return messages;
        // Without html in the query, created_at is column 6 here, not 7 as in find.
        messages.push_back(OutboxMessage{statement->column_int(0), statement->column_text(1), statement->column_text(2),
                                         statement->column_text(3), statement->column_text(4), statement->column_text(5), std::nullopt,
                                         statement->column_int(6)});
    }
}
