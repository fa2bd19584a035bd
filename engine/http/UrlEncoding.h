#pragma once
// Percent-encoding of URL components and of form fields, and its inverse.

#include <string>
#include <string_view>

namespace engine {

// RFC 3986: letters, digits and "-._~" stay, every other byte becomes %XX (upper-case hex).
std::string url_escape(std::string_view text);

// application/x-www-form-urlencoded as browsers send it: letters, digits and "*-._" stay,
// a space becomes "+", every other byte (UTF-8 bytes included) becomes %XX.
std::string form_escape(std::string_view text);

// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is, and "+" stays "+".
std::string url_unescape(std::string_view text);

} // namespace engine
