/*
 * Splits a form body into name and value pairs and keeps them decoded, in the order sent and with
 * duplicates. Splitting comes before decoding, so an escaped "&" or "=" stays part of its value.
 */
#include "FormFields.h"

namespace {

// The value of one hex digit in either case, or -1, which decode uses to recognise a malformed
// escape.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, a slash.
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            // A "%" without two hex digits after it is kept as it is, so "100%" comes through
            // unchanged.
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

FormFields FormFields::parse(std::string_view body) {
    FormFields fields;
    while (!body.empty()) {
        const auto amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        // A name without "=" is kept with an empty value, so has() finds it.
        if (eq == std::string_view::npos) fields.m_fields.emplace_back(decode(pair), std::string{});
        else fields.m_fields.emplace_back(decode(pair.substr(0, eq)), decode(pair.substr(eq + 1)));
    }
    return fields;
}

std::vector<std::string> FormFields::names() const {
    std::vector<std::string> names;
    for (const auto& field : m_fields) names.push_back(field.first);
    return names;
}

std::optional<std::string> FormFields::get(std::string_view name) const {
    for (const auto& [key, value] : m_fields)
        if (key == name) return value;
    return std::nullopt;
}
