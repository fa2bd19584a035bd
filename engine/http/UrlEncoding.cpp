/*
 * Walks text byte by byte, either replacing bytes outside a kept set with %XX or folding such
 * escapes back into bytes. The two escapers share one hex writer and differ only in the bytes they
 * keep and in how they treat a space. Each call builds a new string and keeps no state.
 */
#include "engine/http/UrlEncoding.h"

namespace engine {

namespace {
constexpr char hex_digits[] = "0123456789ABCDEF";

bool is_alnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes the byte unsigned so that both digit indexes stay within 0 to 15: 0xE9 gives digit 14,
// 'E', then digit 9, '9', so "%E9".
void append_escaped(std::string& out, unsigned char c) {
    out += '%';
    out += hex_digits[c >> 4];
    out += hex_digits[c & 0x0F];
}
} // namespace

std::string url_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') out += static_cast<char>(c);
        else append_escaped(out, c);
    }
    return out;
}

std::string form_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (is_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') out += static_cast<char>(c);
        else if (c == ' ') out += '+';
        else append_escaped(out, c);
    }
    return out;
}

std::string url_unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                // Skips the two digits while the loop's own step passes the '%'. Decoded bytes are
                // not scanned again: "%2541" becomes "%41", not "A".
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace engine
