#include "Names.h"

#include <algorithm>

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Characters that would break a name out of a comma-split JSON array or a cookie-free field.
bool breaks_answer_format(unsigned char c) { return c == ',' || c == '"' || c == '[' || c == ']' || c == '\\'; }

} // namespace

std::optional<std::string> check_display_name(std::string_view what, std::string_view name) {
    const std::string subject(what);
    if (name.empty()) return subject + " is empty";
    if (name.size() > 100) return subject + " is longer than 100 bytes";
    if (name.front() == ' ' || name.back() == ' ') return subject + " may not begin or end with a blank";
    if (std::ranges::any_of(name, [](unsigned char c) { return is_control(c); })) return subject + " holds a control character";
    if (std::ranges::any_of(name, [](unsigned char c) { return breaks_answer_format(c); }))
        return subject + " may not hold a comma, a quote, a backslash or a bracket";
    return std::nullopt;
}

std::optional<std::string> check_contact_name(std::string_view name) {
    if (name.empty()) return "contact name is empty";
    if (name.size() > 100) return "contact name is longer than 100 bytes";
    if (name.front() == ' ' || name.back() == ' ') return "contact name may not begin or end with a blank";
    if (std::ranges::any_of(name, [](unsigned char c) { return is_control(c); })) return "contact name holds a control character";
    return std::nullopt;
}

std::optional<std::string> check_email(std::string_view address) {
    if (address.empty()) return "e-mail address is empty";
    if (address.size() > 254) return "e-mail address is too long";
    const auto at = address.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size() || address.find('@', at + 1) != std::string_view::npos)
        return "e-mail address needs exactly one @ between a name and a domain";
    const bool bad = std::ranges::any_of(address, [](unsigned char c) {
        return is_control(c) || breaks_answer_format(c) || c == ' ' || c == '<' || c == '>' || c == ';';
    });
    if (bad) return "e-mail address holds a character that is not allowed";
    return std::nullopt;
}

std::optional<std::string> check_user_name(std::string_view name) {
    if (name.empty() || name.size() > 64) return "user name must be 1 to 64 bytes";
    if (std::ranges::any_of(name, [](unsigned char c) { return is_control(c) || c == ' '; }))
        return "user name may not hold blanks or control characters";
    return std::nullopt;
}

bool is_decimal_id(std::string_view text) {
    return !text.empty() && text.size() <= 18 && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}
