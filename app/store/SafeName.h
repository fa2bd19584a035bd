#pragma once
// The one rule for ids (project ids, view ids, share codes) that become part of a path.

#include <string_view>

namespace app {

// True when the name can stand as one path component without leaving its folder: not empty,
// not "." or "..", and free of "/", "\\", NUL and other control characters.
bool is_safe_path_component(std::string_view name);

} // namespace app
