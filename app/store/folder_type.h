#pragma once
// The category folders of the tree. Any value outside the enumeration is treated as root.

#include <cstdint>

namespace app {

enum class folder_type : std::int32_t {
    root = 0,        // the persistent data folder itself
    user = 1,        // "user_" + user id (the root while no user is known)
    sample = 2,      // "samples"
    shared_with = 3, // "shared"
};

} // namespace app
