#pragma once
// The configuration's lens and viewer values in the form the engine's VR layer and image
// decoder take them; run_app hands them over at start.

#include "app/config/AppConfig.h"
#include "engine/gfx/ImageWorkers.h"
#include "engine/vr/VrSettings.h"

namespace app {

// base keeps what the configuration does not hold (the distortion mesh's size).
engine::vr::VrSettings to_vr_settings(const VrSettings& vr, engine::vr::VrSettings base = {});
engine::gfx::ImageSettings to_image_settings(const ViewerSettings& viewer, engine::gfx::ImageSettings base = {});

} // namespace app
