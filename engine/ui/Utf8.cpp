/*
 * Steps through, decodes, encodes and cleans UTF-8 held as plain bytes. decode is the core: next,
 * count, prefix and sanitize all move by it, so they agree on where a code point ends, and since
 * it consumes at least one byte even on bad input, their loops come to an end.
 */
#include "engine/ui/Utf8.h"

namespace engine::ui::utf8 {

namespace {
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
} // namespace

// Steps back one byte, then on over continuation bytes towards the lead byte; at offset 0 it stays
// there.
std::size_t previous(std::string_view text, std::size_t offset) {
    if (offset > text.size()) offset = text.size();
    if (offset == 0) return 0;
    --offset;
    while (offset > 0 && continuation(static_cast<unsigned char>(text[offset]))) --offset;
    return offset;
}

std::size_t next(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return text.size();
    decode(text, offset);
    return offset;
}

// Needs offset < text.size(), as the first byte is read unchecked. The bytes E2 82 AC, for
// example, start as 2, become 0x82 and end as 0x20AC, with offset moved by 3.
char32_t decode(std::string_view text, std::size_t& offset) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(offset);
    int extra = 0;
    char32_t cp = 0;
    if (c < 0x80) { ++offset; return c; }
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
    else { ++offset; return 0xFFFD; }
    // The text ends inside the sequence; only the lead byte is skipped.
    if (offset + static_cast<std::size_t>(extra) >= text.size()) {
        ++offset;
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i) {
        if (!continuation(byte(offset + i))) { ++offset; return 0xFFFD; }
        cp = (cp << 6) | (byte(offset + i) & 0x3F);
    }
    // Least value each length may carry, indexed by extra: C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    const char32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };
    offset += static_cast<std::size_t>(extra) + 1;
    if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

void append(std::string& out, char32_t cp) {
    if (cp < 0x80) { out += char(cp); return; }
    if (cp < 0x800) { out += char(0xC0 | (cp >> 6)); out += char(0x80 | (cp & 0x3F)); return; }
    if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
        return;
    }
    out += char(0xF0 | (cp >> 18)); out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
}

std::size_t count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); i = next(text, i)) ++n;
    return n;
}

std::string_view prefix(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    while (n-- > 0 && i < text.size()) i = next(text, i);
    return text.substr(0, i);
}

std::string sanitize(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const char32_t cp = decode(text, i);
        // A U+FFFD really written in the text has these three bytes and is kept; any other comes
        // from a failed decode and is dropped.
        if (cp == 0xFFFD && text.substr(start, i - start) != "\xEF\xBF\xBD") continue;
        out.append(text.substr(start, i - start));
    }
    return out;
}

bool is_wide(char32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x3000 && cp <= 0x303F);
}

} // namespace engine::ui::utf8
