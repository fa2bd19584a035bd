#pragma once
// The directions the viewer's camera looks along when a view opens on a landscape screen: what
// the user sees as ahead, to the right and up. A room drawn for the viewer, or a panorama cut for
// it, stands upright in this frame.

#include <glm/glm.hpp>

namespace tools {

struct ViewerFrame {
    glm::vec3 right;
    glm::vec3 up;
    glm::vec3 forward;
};

ViewerFrame viewer_start_frame();

} // namespace tools
