#pragma once
// Server answers go to the log cut short, so that a large answer does not flood it.

#include <string>
#include <string_view>

namespace app {

inline constexpr std::size_t log_text_limit = 300;

// text itself when short; else its first log_text_limit bytes (not splitting a UTF-8 sequence)
// and a note of how much was left out.
inline std::string cut_for_log(std::string_view text) {
    if (text.size() <= log_text_limit) return std::string(text);
    std::size_t end = log_text_limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "... (" + std::to_string(text.size() - end) + " more bytes)";
}

} // namespace app
