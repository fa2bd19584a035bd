#pragma once
// Flat panels placed in the 3D scene (world-space canvases): what the renderer needs to draw
// each one, handed over by the UI toolkit without the renderer knowing the toolkit. A service:
//   engine.service<engine::WorldPanels>()
// The renderer draws every panel into its own picture with Dear ImGui, then into each eye.

#include <glm/glm.hpp>

#include <functional>
#include <vector>

struct ImDrawList;

namespace engine {

class Scene;

struct WorldPanel {
    glm::mat4 model { 1.0f };     // panel space (metres, centred, facing -Z) to world
    glm::vec2 size_px { 0.0f };   // its picture, laid out in these pixels
    glm::vec2 size_m { 0.0f };    // its size in the scene
    // Fills a draw list in the panel's pixels (y down from its top edge).
    std::function<void(ImDrawList*)> draw;
};

struct WorldPanels {
    std::function<std::vector<WorldPanel>(const Scene&)> collect;
};

} // namespace engine
