/*
 * Turns the Set-Cookie header of a response into a name-to-value map, turns such a map back into a
 * Cookie request header, and reads the numeric status from the response's status line. The cookie
 * path goes from the raw header through splitting, trimming and unquoting to unescaping; values
 * are escaped again on the way out. The parsers work on string views into the text they are given,
 * so that text must outlive the pieces. Missing headers give an empty result or 0.
 */
#include "app/net/WebCookies.h"

#include "app/net/LogText.h"
#include "engine/core/Log.h"
#include "engine/http/HttpExchange.h"
#include "engine/http/UrlEncoding.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace app {

namespace {

// A fixed set of characters: unlike std::isspace it ignores the locale and accepts a negative
// char.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// Splits at every ";" and drops the spaces that follow it.
std::vector<std::string_view> split_pieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t semicolon = text.find(';', start);
        // Text without a semicolon comes back as one piece, so empty text gives one empty piece.
        if (semicolon == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, semicolon - start));
        // start may reach text.size(); find() then fails and substr() yields a last, empty piece.
        start = semicolon + 1;
        while (start < text.size() && text[start] == ' ') ++start;
    }
}

// Two spaces in a row produce an empty part between them, which shifts the later parts by one.
std::vector<std::string_view> split_at_spaces(std::string_view line) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = line.find(' ', start);
        if (space == std::string_view::npos) {
            parts.push_back(line.substr(start));
            return parts;
        }
        parts.push_back(line.substr(start, space - start));
        start = space + 1;
    }
}

} // namespace

std::optional<std::string> WebCookies::GetRawCookieString(const engine::HttpResponse& response) {
    const auto headers = response.header_map();
    if (!headers) return std::nullopt;
    if (!headers->contains("SET-COOKIE")) return std::nullopt;
    if (auto mixed = headers->find("Set-Cookie"); mixed != headers->end()) return mixed->second;
    return headers->at("SET-COOKIE");
}

OrderedMap WebCookies::ParseCookies(const engine::HttpResponse& response) {
    return ParseCookies(GetRawCookieString(response));
}

OrderedMap WebCookies::ParseCookies(const std::optional<std::string>& str) {
    OrderedMap cookies;
    if (!str) return cookies;
    // A local copy, since the separators are rewritten and the pieces are views into it during the
    // loop.
    std::string text = *str;
    // Repeated headers arrive joined by commas, so both separators become one. For example, a=1,
    // a=2; b="x%20y" gives a as 1 and b as "x y".
    std::replace(text.begin(), text.end(), ',', ';');
    for (std::string_view piece : split_pieces(text)) {
        // Only the first "=" divides the piece: t=ab== gives the name t and the value ab==.
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string name(trim(piece.substr(0, eq)));
        // Only stored names count as seen, so in "a=; a=2" the empty first value is skipped and a
        // becomes 2.
        if (cookies.contains(name)) continue;
        std::string_view value = trim(piece.substr(eq + 1));
        if (value.empty() || value == "\"") {
            // The name only: cookie values may be session ids or tokens.
            engine::log_line("Cookie Parse Error: cookie " + cut_for_log(name) + " has an empty value");
            continue;
        }
        if (value.front() == '"') value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string_view();
        // Unescaping comes after the quotes are removed, so a quote written as %22 stays in the
        // value.
        cookies.set(name, engine::url_unescape(value));
    }
    return cookies;
}

OrderedMap WebCookies::GetCookieRequestHeader(const OrderedMap& cookies) {
    std::string text;
    for (const auto& [name, value] : cookies) {
        // Each pair adds at least "=", so text is empty only before the first pair. An empty map
        // gives a Cookie entry with an empty value.
        if (!text.empty()) text += "; ";
        text += name + "=" + engine::url_escape(value);
    }
    OrderedMap header;
    header.set("Cookie", text);
    return header;
}

int WebCookies::getResponseCode(const engine::HttpResponse& request) {
    const auto headers = request.header_map();
    if (!headers) {
        engine::log_error("no response headers.");
        return 0;
    }
    auto status = headers->find("STATUS");
    if (status == headers->end()) {
        engine::log_error("response headers has no STATUS.");
        return 0;
    }
    return parseResponseCode(status->second);
}

int WebCookies::parseResponseCode(std::string_view statusLine) {
    const std::vector<std::string_view> parts = split_at_spaces(statusLine);
    // The reason part must be there: "HTTP/1.1 200" has two parts and gives 0, while "HTTP/1.1 200
    // OK" gives 200.
    if (parts.size() < 3) {
        engine::log_error("invalid response status: " + cut_for_log(statusLine));
        return 0;
    }
    const std::string_view code = parts[1];
    int value = 0;
    const auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), value);
    // The end check rejects trailing characters such as "404x"; a number too large for int is
    // caught by ec.
    if (code.empty() || ec != std::errc() || end != code.data() + code.size()) {
        engine::log_error("invalid response code: " + cut_for_log(code));
        return 0;
    }
    return value;
}

} // namespace app
