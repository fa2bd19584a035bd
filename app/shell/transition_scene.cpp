/*
 * Starts a task that waits, checks the orientation and loads a target whose name is static, so an
 * opener can set it beforehand.
 */
#include "app/shell/transition_scene.h"

#include "app/shell/OrientationRules.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace app {

void transition_scene::start() {
    apply_transition_orientation(engine().screen());
    engine::log_line("Transitioning Scene...");
    if (!scene_name.empty()) start_task(LoadSceneAsync(scene_name));
}

// Taking levelName by value gives the coroutine its own copy, which stays valid across the wait
// even if scene_name changes.
engine::Task transition_scene::LoadSceneAsync(std::string levelName) {
    co_await engine::wait_seconds(1.0);
    engine::Screen& screen = engine().screen();
    const engine::ScreenOrientation now = screen.device_orientation();
    if (now == engine::ScreenOrientation::Portrait || now == engine::ScreenOrientation::PortraitUpsideDown)
        screen.set_orientation(transition_orientiation);
    engine().scenes().load(levelName);
}

} // namespace app
