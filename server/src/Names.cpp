/*
 * Checks names and addresses by a chain of tests that stops at the first failure and returns its
 * message. Length and blank tests on raw bytes come first, then the text is decoded from UTF-8 to
 * look for hidden characters, and last come the characters a given kind of name may not hold.
 * Nothing is trimmed or altered, and no state is kept between calls.
 */
#include "Names.h"

#include <algorithm>
#include <vector>

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The code points of UTF-8 text, or nothing when it is not well-formed (overlong forms,
// surrogates and values past U+10FFFF are not).
std::optional<std::vector<char32_t>> code_points(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the sequence length; 0 marks a byte that cannot
        // start one, such as a continuation byte 0x80 to 0xbf.
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        // The bounds test must come before the inner loop, which reads length - 1 bytes past the
        // lead without checking again.
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) return std::nullopt;
        // The shifted mask keeps the payload bits of the lead: for C3 A9, 0x7f >> 2 is 0x1f, which
        // leaves 3, and the loop then makes (3 << 6) | 0x29 = 0xe9.
        char32_t point = length == 1 ? lead : lead & (0x7f >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xc0) != 0x80) return std::nullopt;
            point = (point << 6) | (next & 0x3f);
        }
        // Indexed by length: the lowest code point that needs that many bytes. C0 80 decodes to 0,
        // below 0x80, and is refused as overlong.
        constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < smallest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return std::nullopt;
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

// C0 and C1 controls, DEL, and the bidirectional embeddings, overrides and isolates, which
// make a name display as something other than what it holds.
bool is_hidden_control(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// Why the text is not plain text, or nothing.
std::optional<std::string> text_problem(const std::string& subject, std::string_view text) {
    auto points = code_points(text);
    if (!points) return subject + " is not valid UTF-8";
    // This runs on code points because the bytes 0x80 to 0x9f also occur inside ordinary letters;
    // only as whole code points are they C1 controls.
    if (std::ranges::any_of(*points, is_hidden_control)) return subject + " holds a control character";
    return std::nullopt;
}

// Characters that would break a name out of a comma-split JSON array or a cookie-free field.
bool breaks_answer_format(unsigned char c) { return c == ',' || c == '"' || c == '[' || c == ']' || c == '\\'; }

} // namespace

std::optional<std::string> check_display_name(std::string_view what, std::string_view name) {
    const std::string subject(what);
    if (name.empty()) return subject + " is empty";
    // The limit counts bytes, not characters: 50 two-byte letters already fill it.
    if (name.size() > 100) return subject + " is longer than 100 bytes";
    // front() and back() need a non-empty name, so the test for empty has to stay ahead of this
    // line.
    if (name.front() == ' ' || name.back() == ' ') return subject + " may not begin or end with a blank";
    if (auto problem = text_problem(subject, name)) return problem;
    if (std::ranges::any_of(name, [](unsigned char c) { return is_control(c); })) return subject + " holds a control character";
    // Testing single bytes is enough here, since every byte of a multi-byte UTF-8 sequence is 0x80
    // or above and cannot equal one of these ASCII characters.
    if (std::ranges::any_of(name, [](unsigned char c) { return breaks_answer_format(c); }))
        return subject + " may not hold a comma, a quote, a backslash or a bracket";
    return std::nullopt;
}

std::optional<std::string> check_contact_name(std::string_view name) {
    if (name.empty()) return "contact name is empty";
    if (name.size() > 100) return "contact name is longer than 100 bytes";
    if (name.front() == ' ' || name.back() == ' ') return "contact name may not begin or end with a blank";
    if (auto problem = text_problem("contact name", name)) return problem;
    if (std::ranges::any_of(name, [](unsigned char c) { return is_control(c); })) return "contact name holds a control character";
    return std::nullopt;
}

std::optional<std::string> check_email(std::string_view address) {
    if (address.empty()) return "e-mail address is empty";
    if (address.size() > 254) return "e-mail address is too long";
    const auto at = address.find('@');
    // The clauses refuse, in order, no @, an empty name, an empty domain and a second @; "a@b"
    // passes, "a@b@c" does not.
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size() || address.find('@', at + 1) != std::string_view::npos)
        return "e-mail address needs exactly one @ between a name and a domain";
    if (auto problem = text_problem("e-mail address", address)) return problem;
    const bool bad = std::ranges::any_of(address, [](unsigned char c) {
        return is_control(c) || breaks_answer_format(c) || c == ' ' || c == '<' || c == '>' || c == ';';
    });
    if (bad) return "e-mail address holds a character that is not allowed";
    return std::nullopt;
}

std::optional<std::string> check_user_name(std::string_view name) {
    if (name.empty() || name.size() > 64) return "user name must be 1 to 64 bytes";
    if (auto problem = text_problem("user name", name)) return problem;
    // Blanks are refused anywhere in the name, so no separate test of its ends is needed.
    if (std::ranges::any_of(name, [](unsigned char c) { return is_control(c) || c == ' '; }))
        return "user name may not hold blanks or control characters";
    return std::nullopt;
}

bool is_decimal_id(std::string_view text) {
    // Eighteen nines stay below the signed 64-bit maximum of about 9.22e18, so an accepted id fits
    // std::int64_t. Signs and blanks are refused, leading zeros are accepted.
    return !text.empty() && text.size() <= 18 && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}
