/*
 * Interprets the text of server answers for the share screens: success, share code, sign-in page
 * or contact list. The functions keep no state.
 */
#include "app/share/ShareAnswers.h"

#include "app/share/ShareConstants.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace app::share_answers {

namespace {
// Fixed ASCII ranges don't depend on the locale and accept negative char values, which
// std::isalnum does not.
bool ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
} // namespace

bool contains_success(const ServerDTO& answer) {
    return !answer.Error() && answer.text_or_empty().find("Success") != std::string::npos;
}

bool is_success(const ServerDTO& answer) { return !answer.Error() && answer.text_or_empty() == "Success"; }

bool is_share_code(const ServerDTO& answer) {
    if (answer.Error() || !answer.Text()) return false;
    const std::string& text = *answer.Text();
    return text.size() == static_cast<std::size_t>(ShareConstants::SHARE_CODE_LENGTH) && std::ranges::all_of(text, ascii_alnum);
}

bool is_login_page(std::string_view text) { return text.find("<!DOCTYPE html>") != std::string_view::npos; }

std::vector<std::string> split_contacts(std::string_view text) {
    // Starts with one entry, so there is always a back() to append to; n commas give n + 1
    // entries, even inside quotes.
    std::vector<std::string> entries(1);
    for (const char c : text) {
        if (c == '"' || c == '[' || c == ']') continue;
        if (c == ',') entries.emplace_back();
        else entries.back().push_back(c);
    }
    return entries;
}

std::vector<std::string> contacts(std::string_view text) {
    // With exceptions off, bad JSON gives a discarded value, which is no array and so takes the
    // plain split. An empty array passes the test and gives no entries.
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_array() || !std::ranges::all_of(parsed, [](const nlohmann::json& item) { return item.is_string(); }))
        return split_contacts(text);
    std::vector<std::string> entries;
    for (const nlohmann::json& item : parsed) entries.push_back(item.get<std::string>());
    return entries;
}

} // namespace app::share_answers
