#pragma once
// The screen passed on the way into the viewer: after one second it turns a portrait screen to
// landscape-left and loads `scene_name`. The component lives on the "transition_scene" screen.

#include "engine/core/Component.h"
#include "engine/platform/Screen.h"

#include <string>

namespace app {

class transition_scene : public engine::Cloneable<transition_scene> {
public:
    // The screen to load after the transition; set by the opener, never reset.
    static inline std::string scene_name { "MainGUI" };
    // The orientation forced before loading the target when the screen is in portrait.
    static inline engine::ScreenOrientation transition_orientiation { engine::ScreenOrientation::LandscapeLeft };

    // Waits one second, turns portrait to `transition_orientiation`, loads levelName.
    engine::Task LoadSceneAsync(std::string levelName);

protected:
    void start() override;
};

} // namespace app
