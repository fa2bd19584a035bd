#pragma once
// The immediate-mode main screen as a scene: the camera, the endpoint component and mainGUI.
// Registered under "MainGUI" in place of the browser when the configuration or the command
// line asks for the older screen.

namespace engine {
class Scene;
}

namespace app {

void build_legacy_browser_scene(engine::Scene& scene);

} // namespace app
