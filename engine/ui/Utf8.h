#pragma once
// UTF-8 helpers for text editing: code point boundaries, decoding, counting.

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::ui::utf8 {

// Byte offset of the code point before / after `offset` (clamped to the text).
std::size_t previous(std::string_view text, std::size_t offset);
std::size_t next(std::string_view text, std::size_t offset);
// Decodes the code point at `offset` and advances it; invalid bytes give U+FFFD.
char32_t decode(std::string_view text, std::size_t& offset);
void append(std::string& out, char32_t cp);
std::size_t count(std::string_view text);
// The first `n` code points.
std::string_view prefix(std::string_view text, std::size_t n);
// Drops bytes that are not valid UTF-8 (a typed text from outside must not break the table).
std::string sanitize(std::string_view text);
// CJK ideographs and punctuation break lines anywhere.
bool is_wide(char32_t cp);

} // namespace engine::ui::utf8
