#pragma once
// The "transition_scene" screen: a dark screen for the second before the viewer opens.

namespace engine {
class Scene;
}

namespace app {

void build_transition_scene(engine::Scene& scene);

} // namespace app
