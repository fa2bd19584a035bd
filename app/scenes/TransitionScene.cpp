/*
 * Builds a screen from a camera, a canvas with a black background over its full size, and an
 * object whose transition_scene component carries the screen's behaviour; the builder itself
 * starts no timer.
 */
#include "app/scenes/TransitionScene.h"

#include "app/shell/UiBuild.h"
#include "app/shell/transition_scene.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/Image.h"

namespace app {

void build_transition_scene(engine::Scene& scene) {
    scene.create("Main Camera");
    engine::GameObject& canvas = ui_build::canvas(scene);
    ui_build::rect(canvas, "Background", ui_build::stretched()).add_component<engine::ui::Image>(engine::ui::kBlack);
    scene.create("transition_scene").add_component<transition_scene>();
}

} // namespace app
