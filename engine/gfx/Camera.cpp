/*
 * Builds the matrices that take world points to clip space: the view matrix undoes the camera's
 * pose, then the projection scales by field of view and aspect.
 */
#include "engine/gfx/Camera.h"

#include "engine/core/Transform.h"

#include <cmath>

namespace engine::gfx {

glm::mat4 perspective_lh(float fov, float aspect, float n, float f) {
    const float t = 1.0f / std::tan(glm::radians(fov) * 0.5f);
    glm::mat4 m(0.0f);  // column-major: m[column][row]
    m[0][0] = t / aspect;
    m[1][1] = t;
    // Depth runs from -1 at n to 1 at f: with n = 1 and f = 3, z = 3 gives (2 * 3 - 3) / 3 = 1.
    m[2][2] = (f + n) / (f - n);
    m[2][3] = 1.0f;
    m[3][2] = -2.0f * f * n / (f - n);
    return m;
}

glm::mat4 view_matrix_for(const glm::quat& rotation, const glm::vec3& position) {
    const glm::mat3 r = glm::mat3_cast(rotation);  // columns: right, up, forward in world
    // Transposing inverts a rotation only if the quaternion has unit length.
    const glm::mat3 inverse = glm::transpose(r);
    glm::mat4 m(inverse);
    m[3] = glm::vec4(-(inverse * position), 1.0f);
    return m;
}

glm::mat4 Camera::view_matrix() const { return view_matrix_for(transform().rotation(), transform().position()); }

glm::mat4 Camera::projection(float aspect) const { return perspective_lh(field_of_view, aspect, near_plane, far_plane); }

} // namespace engine::gfx
