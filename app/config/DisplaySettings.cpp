/*
 * Overwrites the engine settings passed in with the configured values and returns them, so a field
 * not assigned here keeps the value from base.
 */
#include "app/config/DisplaySettings.h"

namespace app {

engine::vr::VrSettings to_vr_settings(const VrSettings& vr, engine::vr::VrSettings base) {
    base.k1 = vr.k1;
    base.k2 = vr.k2;
    base.fov_per_side = vr.fov_degrees;
    base.lens_separation_mm = vr.lens_separation_mm;
    return base;
}

engine::gfx::ImageSettings to_image_settings(const ViewerSettings& viewer, engine::gfx::ImageSettings base) {
    base.max_face_size = viewer.face_size_cap;
    return base;
}

} // namespace app
