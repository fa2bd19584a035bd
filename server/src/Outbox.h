#pragma once
// The e-mails the service would send. Nothing leaves the machine: each message is stored, and
// the admin command and the local admin path show them.
#include "Clock.h"
#include "Database.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

struct OutboxMessage {
    std::int64_t id { 0 };
    std::string kind;        // "share", "panorama"
    std::string recipient;
    std::string project;     // the name of the shared project
    std::string subject;
    std::string body;
    std::optional<std::string> html;  // the HTML panorama page, for "panorama"
    std::int64_t created_at { 0 };
};

class Outbox {
public:
    Outbox(Database& database, const Clock& clock) : m_database(database), m_clock(clock) {}

    [[nodiscard]] std::expected<std::int64_t, Failure> add(const OutboxMessage& message);
    [[nodiscard]] std::expected<std::optional<OutboxMessage>, Failure> find(std::int64_t id);
    // All messages without their HTML pages, oldest first.
    [[nodiscard]] std::expected<std::vector<OutboxMessage>, Failure> list();

private:
    Database& m_database;
    const Clock& m_clock;
};
