/*
 * Ties the name of each screen listed here to the function that builds its scene. The builders are
 * handed over uncalled, so registering creates no objects; a screen's objects come into being when
 * its builder is given a scene.
 */
#include "app/scenes/Scenes.h"

#include "app/scenes/ChooseLanguageScene.h"
#include "app/scenes/LoginScene.h"
#include "app/scenes/MainGUIScene.h"
#include "app/scenes/ShareWithCodeScene.h"
#include "app/scenes/TransitionScene.h"

namespace app {

// Declared by hand, so it has to keep the same signature as the definition, or the program no
// longer links.
void build_render_vr_scene(engine::Scene& scene);  // RenderVRScene.cpp

void register_scenes(engine::SceneManager& scenes) {
    scenes.register_scene("MainGUI", build_main_gui_scene);
    scenes.register_scene("choose_language", build_choose_language_scene);
    scenes.register_scene("transition_scene", build_transition_scene);
    scenes.register_scene("RenderVR", build_render_vr_scene);
    scenes.register_scene("Login", build_login_scene);
    scenes.register_scene("share_with_code", build_share_with_code_scene);
}

} // namespace app
