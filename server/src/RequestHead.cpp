/*
 * Walks a request head line by line and yields the framing of its body, or the status to refuse it
 * with. check_request_head does the scan, while the helpers above it judge names, characters and
 * the method. Malformed lines are refused as they are met. How the headers combine, and whether
 * the body is too large, is decided after the walk, since a later line can still change the
 * answer.
 */
#include "RequestHead.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::ranges::equal(a, b, [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Blanks, control characters and bytes from 0x7f up fail, so "Host :" is refused, and so is a
// folded line, whose name would begin with a blank.
bool is_token_char(unsigned char c) { return c > 0x20 && c < 0x7f && c != ':'; }

// The trailing space makes the whole method word count: "POST /x" matches, "POSTS /x" does not.
bool method_takes_body(std::string_view request_line) {
    return request_line.starts_with("POST ") || request_line.starts_with("PUT ") || request_line.starts_with("PATCH ");
}

} // namespace

std::expected<RequestHead, int> check_request_head(std::string_view head, std::size_t max_body) {
    if (head.find('\0') != std::string_view::npos) return std::unexpected(400);
    RequestHead framing;
    std::optional<std::string_view> length;
    bool transfer_encoding = false;
    const std::size_t line_end = head.find("\r\n");
    if (line_end == std::string_view::npos || line_end == 0) return std::unexpected(400);
    const std::string_view request_line = head.substr(0, line_end);
    for (std::size_t start = line_end + 2; start < head.size();) {
        const std::size_t end = head.find("\r\n", start);
        if (end == std::string_view::npos) return std::unexpected(400);
        const std::string_view line = head.substr(start, end - start);
        if (line.empty()) break;  // the blank line that ends the head
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return std::unexpected(400);
        const std::string_view name = line.substr(0, colon);
        if (!std::ranges::all_of(name, [](char c) { return is_token_char(static_cast<unsigned char>(c)); })) return std::unexpected(400);
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (same_name(name, "Content-Length")) {
            // Eighteen digits stay below the 64-bit limit, so std::stoull further down cannot
            // overflow.
            const bool decimal = !value.empty() && value.size() <= 18 && std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; });
            // Repeated lengths are compared as text: "10" twice passes, "10" with "010" does not.
            if (!decimal || (length && *length != value)) return std::unexpected(400);
            length = value;
        } else if (same_name(name, "Transfer-Encoding")) {
            transfer_encoding = true;
        } else if (same_name(name, "Expect") && same_name(value, "100-continue")) {
            // The length includes the line's own CRLF: "Expect: 100-continue" has 20 characters,
            // so 22 are recorded.
            framing.expect_continue = std::pair{start, end + 2 - start};
        }
        start = end + 2;
    }
    if (transfer_encoding) return std::unexpected(length ? 400 : 411);
    if (!length) {
        if (method_takes_body(request_line)) return std::unexpected(411);
        return framing;
    }
    framing.body_length = std::stoull(std::string(*length));
    if (framing.body_length > max_body) return std::unexpected(413);
    return framing;
}
