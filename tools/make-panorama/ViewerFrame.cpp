/*
 * Rotates the unit x, y and z axes by the camera's start roll into right, up and forward.
 */
#include "ViewerFrame.h"

#include "app/viewer/FaceSlots.h"
#include "engine/core/Transform.h"

namespace tools {

ViewerFrame viewer_start_frame() {
    const glm::quat start = engine::euler_to_quat({ 0.0f, 0.0f, app::camera_start_roll });
    return { start * glm::vec3(1, 0, 0), start * glm::vec3(0, 1, 0), start * glm::vec3(0, 0, 1) };
}

} // namespace tools
