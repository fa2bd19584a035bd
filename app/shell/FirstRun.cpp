/*
 * Runs two independent checks against the preference store and saves after each write, so a later
 * start sees the result.
 */
#include "app/shell/FirstRun.h"

#include "app/shell/AppPreferences.h"
#include "app/shell/SceneNames.h"
#include "engine/core/Engine.h"

namespace app {

bool first_run_flow(engine::Engine& engine, bool vr_mode, const std::function<void()>& toggle_vr_mode) {
    engine::Preferences& store = engine.prefs();
    bool first = false;
    // The default of 0 makes a missing key count as a first start.
    if (store.get_int(prefs::isFirstTime, 0) != 1) {
        engine.scenes().load(scene_names::choose_language);
        store.set_int(prefs::isFirstTime, 1);
        store.save();
        first = true;
    }
    const std::string flag = vr_mode ? "VR" : "Panoramic";
    if (!store.has_key(prefs::VR_Mode)) {
        store.set_string(prefs::VR_Mode, flag);
        store.save();
    } else {
        const std::string stored = store.get_string(prefs::VR_Mode);
        const std::string opposite = vr_mode ? "Panoramic" : "VR";
        // A stored value that is neither name leaves the flag alone, and an empty callback is
        // skipped.
        if (stored == opposite && toggle_vr_mode) toggle_vr_mode();
    }
    return first;
}

} // namespace app
