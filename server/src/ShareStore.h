#pragma once
// Shares of a project: by code to a named contact, or by e-mail to an address. Each share has
// its own six-character code; withdrawing a share keeps the code on record (never reissued)
// but it no longer opens anything.
#include "Clock.h"
#include "Database.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

enum class ShareKind { code, email };

enum class CodeState { active, withdrawn, unknown };

struct ShareRecord {
    std::int64_t id { 0 };
    std::optional<std::int64_t> project_id;  // absent once the project was deleted
    ShareKind kind { ShareKind::code };
    std::string code;
    std::string contact;                     // contact name or e-mail address
    bool withdrawn { false };
};

class ShareStore {
public:
    ShareStore(Database& database, const Clock& clock) : m_database(database), m_clock(clock) {}

    // A new share with a fresh code. An e-mail share to an address that already has a live
    // share of the project returns that share's code instead of making a second one.
    [[nodiscard]] std::expected<std::string, Failure> share(std::int64_t project_id, ShareKind kind, const std::string& contact);
    // The live contacts of the project's shares of one kind, each once, oldest first.
    [[nodiscard]] std::expected<std::vector<std::string>, Failure> contacts(std::int64_t project_id, ShareKind kind);
    // Withdraws every live share of the project to that contact; returns how many.
    [[nodiscard]] std::expected<int, Failure> withdraw(std::int64_t project_id, ShareKind kind, const std::string& contact);
    [[nodiscard]] std::expected<bool, Failure> withdraw_code(const std::string& code);
    // The live share behind a code, and what is known about the code.
    [[nodiscard]] std::expected<std::pair<CodeState, std::optional<ShareRecord>>, Failure> look_up(const std::string& code);
    [[nodiscard]] std::expected<std::vector<ShareRecord>, Failure> list_all();

private:
    Database& m_database;
    const Clock& m_clock;
};
