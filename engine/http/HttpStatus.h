#pragma once
// Standard HTTP reason phrases, for status lines that arrive without one and for error texts.

#include <string_view>

namespace engine {

// The standard reason phrase of an HTTP status code ("Not Found" for 404); "Unknown" otherwise.
std::string_view reason_phrase(long code);

} // namespace engine
