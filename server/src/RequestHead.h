#pragma once
// The checks a request head passes before any worker sees it. The head is the request line and
// the header lines up to and including the blank line. Anything two parsers could read two ways
// is refused, so that what this service reads as one request is what every proxy in front of it
// reads too:
//   - a NUL byte, a header line without a colon or with blanks in its name, a folded line
//   - two Content-Length headers that differ, or one that is not a decimal number
//   - Content-Length together with Transfer-Encoding
// Bodies are only taken with a Content-Length (a worker never waits on a body that trickles in).
#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>

struct RequestHead {
    std::size_t body_length { 0 };
    // Where the "Expect: 100-continue" line starts and how long it is, when the head has one.
    std::optional<std::pair<std::size_t, std::size_t>> expect_continue;
};

// The head's framing, or the status to refuse it with (400, 411, 413).
[[nodiscard]] std::expected<RequestHead, int> check_request_head(std::string_view head, std::size_t max_body);
