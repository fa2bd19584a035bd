#pragma once
// How the share screens judge the server's answers. An answer counts only when the request had
// no error; a code is exactly SHARE_CODE_LENGTH letters or digits; a contact list is a JSON array
// of strings, with a plain split kept for answers that are not JSON.

#include "app/net/ServerDTO.h"

#include <string>
#include <string_view>
#include <vector>

namespace app::share_answers {

// No error and the text contains "Success" (the e-mail and HTML panorama shares).
bool contains_success(const ServerDTO& answer);
// No error and the text is exactly "Success" (the share to the maker).
bool is_success(const ServerDTO& answer);
// No error and the text is SHARE_CODE_LENGTH ASCII letters or digits.
bool is_share_code(const ServerDTO& answer);
// The server sent its sign-in page: the session is not valid.
bool is_login_page(std::string_view text);
// The entries of a contact list answer, untouched. A JSON array of strings is read as JSON;
// anything else loses its double quotes and brackets and is split at each comma (so "[]"
// gives one empty entry, which callers skip).
std::vector<std::string> contacts(std::string_view text);
// The plain split alone.
std::vector<std::string> split_contacts(std::string_view text);

} // namespace app::share_answers
