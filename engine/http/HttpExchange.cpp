/*
 * Finds received headers whatever their case by upper-casing names before comparing or storing
 * them.
 */
#include "engine/http/HttpExchange.h"

#include <algorithm>
#include <cctype>

namespace engine {

namespace {
std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}
} // namespace

std::optional<std::map<std::string, std::string>> HttpResponse::header_map() const {
    if (!finished) return std::nullopt;
    std::map<std::string, std::string> map;
    // A failed exchange is finished but has no status line, so it gives an empty map, not nullopt.
    if (status_line.empty()) return map;
    for (const HttpHeader& h : headers) {
        // "Set-Cookie: a" then "set-cookie: b" ends as SET-COOKIE = "a, b".
        auto [it, inserted] = map.try_emplace(upper(h.name), h.value);
        if (!inserted) it->second += ", " + h.value;
    }
    // Set last, so it replaces a received header named "Status".
    map["STATUS"] = status_line;
    return map;
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    const std::string wanted = upper(name);
    for (const HttpHeader& h : headers)
        if (upper(h.name) == wanted) return h.value;
    return std::nullopt;
}

} // namespace engine
