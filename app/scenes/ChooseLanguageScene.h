#pragma once
// The "choose_language" screen: a title in the three languages, the drop-down and OK.

namespace engine {
class Scene;
}

namespace app {

void build_choose_language_scene(engine::Scene& scene);

} // namespace app
