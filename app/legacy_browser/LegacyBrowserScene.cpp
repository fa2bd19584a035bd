#include "app/legacy_browser/LegacyBrowserScene.h"

#include "app/legacy_browser/mainGUI.h"
#include "app/net/URL_repo.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace app {

void build_legacy_browser_scene(engine::Scene& scene) {
    scene.create("Main Camera");
    // Before mainGUI, so its endpoints are configured when mainGUI starts.
    scene.create("URL_repo").add_component<URL_repo>();
    scene.create("mainGUI").add_component<mainGUI>();
}

} // namespace app
