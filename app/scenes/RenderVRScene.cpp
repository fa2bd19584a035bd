// The "RenderVR" screen: the panorama viewer. A container turned by the camera controls holds
// the camera at its start rotation; the camera carries the gaze pointer; makeSkyBox shows the
// open project's views, with the prefetcher that prepares the neighbours of the shown view.

#include "app/shell/transition_scene.h"
#include "app/viewer/FaceSlots.h"
#include "app/viewer/ViewerKeys.h"
#include "app/viewer/makeSkyBox.h"
#include "engine/core/Engine.h"
#include "engine/gfx/Camera.h"
#include "engine/gfx/TexturePrefetcher.h"
#include "engine/vr/VrLayer.h"

namespace app {

namespace {
// The camera's world rotation on a landscape screen; the panoramas are made for it.
constexpr glm::vec3 camera_start_rotation { 0.0f, 0.0f, camera_start_roll };

// Every path into the viewer goes through the transition screen.
void reopen_viewer(engine::Engine& engine) {
    transition_scene::scene_name = "RenderVR";
    engine.scenes().load("transition_scene");
}
} // namespace

void build_render_vr_scene(engine::Scene& scene) {
    engine::Engine& engine = scene.engine();
    // Every way into the viewer turns a portrait screen to landscape-left first; opened
    // directly (from the command line) it does so here.
    if (!engine.screen().is_landscape()) engine.screen().set_orientation(engine::ScreenOrientation::LandscapeLeft);

    engine::GameObject& container = scene.create("Player");
    engine::GameObject& camera = scene.create("Main Camera", &container);
    camera.add_component<engine::gfx::Camera>();
    camera.transform().set_euler_angles(camera_start_rotation);
    engine::vr::make_gaze_pointer(scene, camera);

    engine::GameObject& viewer = scene.create("SkyBox");
    viewer.add_component<engine::gfx::TexturePrefetcher>();
    viewer.add_component<makeSkyBox>();
    viewer.add_component<ViewerKeys>().reopen_viewer = [&engine] { reopen_viewer(engine); };
}

} // namespace app
