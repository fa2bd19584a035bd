#include "app/scenes/Scenes.h"

namespace app {

void register_scenes(engine::SceneManager& scenes) {
    // The browser screen; an empty start screen until the browser is built.
    scenes.register_scene("MainGUI", [](engine::Scene& scene) { scene.create("Main Camera"); });
}

} // namespace app
