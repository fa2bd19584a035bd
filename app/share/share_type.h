#pragma once
// The two kinds of share a project has: by code to a named contact, or to an e-mail address.

#include <cstdint>

namespace app {

enum class share_type : std::int32_t { generic = 0, email = 1 };

} // namespace app
