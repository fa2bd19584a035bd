#pragma once
// Every screen of the app, registered by name with the engine's scene manager.

#include "engine/core/Scene.h"

namespace app {

// Registers all screens ("MainGUI", "RenderVR", "Login", ...).
void register_scenes(engine::SceneManager& scenes);

} // namespace app
