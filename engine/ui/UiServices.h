#pragma once
// Attaches the input and UI services to an engine, in the order their frame hooks must run:
// Input (rebuilds touches and keys), then the event system, then the fonts.

#include "engine/core/WorldPanels.h"

#include <vector>

namespace engine {
class Engine;
class Scene;
}

namespace engine::ui {

void attach_input_and_ui(Engine& engine);
// The scene's world-space canvases as panels for the renderer (what the WorldPanels service gives).
std::vector<WorldPanel> world_panels_of(const Scene& scene);

} // namespace engine::ui
