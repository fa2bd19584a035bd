#pragma once
// The small text formats of the exchanges, apart from the routing that uses them:
//   request_cookie   one cookie's value out of a request's Cookie header(s)
//   json_strings     ["a","b"]: a JSON array of strings with no blanks after the commas
//   status_text      the plain reason text of an error status
//   sign_in_page     the HTML page a request without a live session gets
#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

[[nodiscard]] std::optional<std::string> request_cookie(const httplib::Request& request, std::string_view name);
[[nodiscard]] std::string json_strings(const std::vector<std::string>& items);
[[nodiscard]] const char* status_text(int status);
[[nodiscard]] const char* sign_in_page();
