#pragma once
// The rules for names that travel in the simple answer formats: project names, view names and
// contact names end up in comma-separated arrays and XML, e-mail addresses in contact lists.
// Each check returns the reason for refusal, or nothing when the name is fine.
#include <optional>
#include <string>
#include <string_view>

[[nodiscard]] std::optional<std::string> check_display_name(std::string_view what, std::string_view name);
// A contact name of a code share travels only in JSON arrays, so commas, quotes and brackets
// are fine; control characters and blanks at either end are not.
[[nodiscard]] std::optional<std::string> check_contact_name(std::string_view name);
// One recipient: a single line, exactly one @, none of the characters that would name a second
// recipient or a header (",", ";", "<", ">", blanks, quotes, control characters).
[[nodiscard]] std::optional<std::string> check_email(std::string_view address);
[[nodiscard]] std::optional<std::string> check_user_name(std::string_view name);
// True when the text is a decimal id of at most 18 digits.
[[nodiscard]] bool is_decimal_id(std::string_view text);
