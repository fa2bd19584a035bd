#pragma once
// Reads cookies and the HTTP status out of a finished exchange. Static, no state. Every reader
// copes with any input: a bad piece or line is logged and skipped, never thrown.
//
// Index: cookie readers | request header | status readers

#include "app/net/OrderedMap.h"

#include <optional>
#include <string>
#include <string_view>

namespace engine {
struct HttpResponse;
}

namespace app {

class WebCookies {
public:
    WebCookies() = delete;

    // The "Set-Cookie" value of the exchange (repeated headers joined with ", "), or none.
    static std::optional<std::string> GetRawCookieString(const engine::HttpResponse& response);
    static OrderedMap ParseCookies(const engine::HttpResponse& response);
    // Name to value: pieces split at "," or ";" (and the spaces after), the first occurrence of a
    // name wins, pieces without "=" are skipped, an empty value is skipped with the log line
    // "Cookie Parse Error: ...", quotes around a value are removed, %XX escapes decoded.
    static OrderedMap ParseCookies(const std::optional<std::string>& str);

    // One entry "Cookie": "name=escaped value" pairs joined by "; ".
    static OrderedMap GetCookieRequestHeader(const OrderedMap& cookies);

    // The status code of a finished exchange, or 0 (with an error line).
    static int getResponseCode(const engine::HttpResponse& request);
    // The code in "HTTP/1.1 404 Not Found", or 0 with an error line for anything malformed.
    static int parseResponseCode(std::string_view statusLine);
};

} // namespace app
