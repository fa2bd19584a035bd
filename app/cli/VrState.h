#pragma once
// The VR layer's state as a JSON value for the scene dump; absent when no VR layer runs.

#include <optional>
#include <string>

namespace engine {
class Engine;
}

namespace app {

std::optional<std::string> vr_state_json(engine::Engine& engine);

} // namespace app
