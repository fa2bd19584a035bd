/*
 * Judges a name byte by byte, without decoding it.
 */
#include "app/store/SafeName.h"

#include <algorithm>

namespace app {

static bool is_forbidden_char(char c) {
    // As a signed char, the UTF-8 byte 0xC3 would be -61, below 0x20, and refused.
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f;
}

bool is_safe_path_component(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), is_forbidden_char);
}

} // namespace app
