/*
 * Drives the VR layer through coroutines that put a frame before and after each switch, so callers
 * can chain work that needs the switch done.
 */
#include "app/viewer/VRConfig.h"

#include "engine/core/Engine.h"
#include "engine/vr/VrLayer.h"

namespace app {

namespace {
engine::vr::VrLayer& vr_layer() { return engine::vr::VrLayer::of(engine::Engine::current()); }
} // namespace

// doafter is taken by value because it must outlive the caller's statement while the task waits.
engine::Task VRConfig::set_vr_device(bool vrEnabled, Action doafter) {
    co_await engine::next_frame();
    vr_layer().set_stereo(vrEnabled);
    co_await engine::next_frame();
    if (doafter) doafter();
}

engine::Task VRConfig::turn_vr_device_on(Action doafter) {
    co_await engine::next_frame();
    vr_layer().load_device("Cardboard");
    co_await engine::next_frame();
    if (doafter) doafter();
}

engine::Task VRConfig::turn_vr_device_off() {
    co_await engine::next_frame();
    vr_layer().load_device("None");
    co_await engine::next_frame();
}

engine::Task VRConfig::turn_vr_device_on_for_iOS() {
    co_await turn_vr_device_off();
    co_await turn_vr_device_on();
    co_await set_vr_device(true);
}

} // namespace app
