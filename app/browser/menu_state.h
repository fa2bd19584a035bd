#pragma once
// The browser's category, stored under "MenuState" as its integer value.

#include <cstdint>

namespace app {

enum class menu_state : std::int32_t {
    SAMPLES_PROJECTS = 0,  // featured samples, always reachable
    USER_PROJECTS = 1,     // the signed-in user's own projects
    SHARED_PROJECTS = 2,   // projects shared with the user by code
};

} // namespace app
