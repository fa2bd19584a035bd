#pragma once
// A camera: the view through its object's transform (looking along +Z, up +Y). The renderer
// draws the first enabled camera of the active scene. Owned by its object.

#include "engine/core/Component.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine::gfx {

class Camera : public Cloneable<Camera> {
public:
    float field_of_view { 60.0f };  // vertical, degrees
    float near_plane { 0.05f };
    float far_plane { 100.0f };

    // World-to-camera rotation (rows: right, up, forward) and the projection for an aspect.
    glm::mat4 view_matrix() const;
    glm::mat4 projection(float aspect) const;
};

// A left-handed perspective (camera looks along +Z) with a vertical field of view.
glm::mat4 perspective_lh(float vertical_fov_degrees, float aspect, float near_plane, float far_plane);
// The same view matrix for any pose.
glm::mat4 view_matrix_for(const glm::quat& rotation, const glm::vec3& position);

} // namespace engine::gfx
