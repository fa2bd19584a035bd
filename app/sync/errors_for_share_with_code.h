#pragma once
// The outcome of fetching a project by share code, reported to the enter-code screen.

#include <cstdint>

namespace app {

enum class errors_for_share_with_code : std::int32_t {
    NO_ERROR = 0,     // the server knew the code; its missing views were fetched as far as they came
    INVALID_CODE = 1, // the answer was not a list of views and a project name
    CONNECTION_ERROR = 2, // no answer came: the server could not be reached
};

} // namespace app
