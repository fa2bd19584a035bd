#pragma once
// Switches the headset device and stereo rendering, one frame apart, as class-level tasks that
// the caller starts on one of its own components. Holds no state.

#include "engine/core/Task.h"

#include <functional>

namespace app {

class VRConfig {
public:
    using Action = std::function<void()>;

    // Waits a frame, switches stereo rendering, waits a frame, then calls doafter (if set).
    static engine::Task set_vr_device(bool vrEnabled, Action doafter = {});
    // Waits a frame, loads "Cardboard", waits a frame, then calls doafter (if set).
    static engine::Task turn_vr_device_on(Action doafter = {});
    // Waits a frame, loads "None", waits a frame.
    static engine::Task turn_vr_device_off();
    // turn_vr_device_off, then turn_vr_device_on, then set_vr_device(true), each to its end.
    static engine::Task turn_vr_device_on_for_iOS();
};

} // namespace app
