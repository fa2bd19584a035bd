#pragma once
// The "MainGUI" screen: the project browser, the app's start screen.

namespace engine {
class Scene;
}

namespace app {

void build_main_gui_scene(engine::Scene& scene);

} // namespace app
