#pragma once
// What goes out and what comes back in one HTTP exchange: plain data, no curl types.
//
// Index: HttpHeader | HttpMethod | HttpRequest | HttpResponse

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct HttpHeader {
    std::string name;
    std::string value;
};

enum class HttpMethod { Get, Post };

// One request. Headers go out in the order given; a post without a content type is sent as
// "application/x-www-form-urlencoded".
struct HttpRequest {
    HttpMethod method { HttpMethod::Get };
    std::string url;
    std::vector<HttpHeader> headers;
    std::string body;          // posts only
    std::string content_type;  // posts only; empty: form-urlencoded
};

// The outcome of one request, complete once `finished` is set.
struct HttpResponse {
    bool finished { false };
    long status_code { 0 };                // 0 when no answer arrived
    std::string status_line;               // "HTTP/1.1 200 OK"; empty when no answer arrived
    std::vector<HttpHeader> headers;       // as received, repeated names (Set-Cookie) kept
    std::vector<std::uint8_t> body;        // the body bytes as received
    // The body as UTF-8 (decoded from the content type's charset) when the content type is
    // textual (text/*, XML, JSON, a form; none given) or the body is short; empty for a large
    // binary answer such as an archive, which is kept once, in `body`.
    std::string text;
    std::string error;                     // transport failure text, or "<code> <phrase>" for >= 400
    std::int64_t bytes_downloaded { 0 };   // body bytes received

    // The headers as one map with upper-case names and the entry "STATUS" holding the status
    // line; repeated headers are joined with ", ". Absent until finished; empty without an answer.
    std::optional<std::map<std::string, std::string>> header_map() const;
    // The first header of that name (case-insensitive), if any.
    std::optional<std::string> header(std::string_view name) const;
};

} // namespace engine
