/*
 * Finds a cookie in a request and produces the short texts that go into answers. The functions
 * keep no state and do not depend on each other.
 */
#include "HttpText.h"

#include <nlohmann/json.hpp>

// Goes through all Cookie headers in order and returns the first cookie whose name matches
// exactly, case included. The value is returned as sent, without decoding or removing quotes.
std::optional<std::string> request_cookie(const httplib::Request& request, std::string_view name) {
    const std::size_t count = request.get_header_value_count("Cookie");
    for (std::size_t n = 0; n < count; ++n) {
        const std::string value = request.get_header_value("Cookie", n);
        std::string_view header = value;
        while (!header.empty()) {
            // Cuts off one piece per round: "a=1; b=2" gives "a=1", then " b=2", whose blank is
            // trimmed below.
            const auto semicolon = header.find(';');
            std::string_view piece = header.substr(0, semicolon);
            header = semicolon == std::string_view::npos ? std::string_view{} : header.substr(semicolon + 1);
            while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
            while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
            const auto eq = piece.find('=');
            // The first "=" ends the name, so "t=ab==" has the value "ab==". A piece without "="
            // is skipped.
            if (eq != std::string_view::npos && piece.substr(0, eq) == name) return std::string(piece.substr(eq + 1));
        }
    }
    return std::nullopt;
}

// An empty list gives []. With the library's default handler, text that is not valid UTF-8 would
// throw here.
std::string json_strings(const std::vector<std::string>& items) {
    // Compact (no blanks after the commas); bytes that are not UTF-8 become U+FFFD.
    return nlohmann::json(items).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const char* status_text(int status) {
    switch (status) {
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    // Statuses not listed get the text of their class: 502 reads as an internal error, 409 as a
    // bad request.
    default: return status >= 500 ? "Internal Server Error" : "Bad Request";
    }
}

const char* sign_in_page() {
    return R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Sign in</title></head>
<body><h1>Sign in</h1>
<form method="post" action="/login">
<p><label>User name <input name="username" autocomplete="username"></label></p>
<p><label>Password <input name="password" type="password" autocomplete="current-password"></label></p>
<p><button type="submit">Sign in</button></p>
</form></body></html>
)html";
}
