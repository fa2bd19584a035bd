/*
 * Converts between local and world poses by walking up the parent chain on each call; only the
 * local pose is stored, so moving a parent needs no update of its children. World setters undo the
 * parent's pose before storing. Rotations are renormalized after each product so that rounding
 * does not build up.
 */
#include "engine/core/Transform.h"

#include "engine/core/GameObject.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {

// fmod keeps the sign, so -90 stays -90 and becomes 270, while 720 becomes 0.
static float wrap_degrees(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d < 0.0f) d += 360.0f;
    if (d >= 360.0f - 1e-4f) d = 0.0f;  // -0.00001 folds to 0, not 359.99999
    return d;
}

glm::quat euler_to_quat(glm::vec3 e) {
    const glm::quat qx = glm::angleAxis(glm::radians(e.x), glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(glm::radians(e.y), glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(glm::radians(e.z), glm::vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

glm::vec3 quat_to_euler(glm::quat q) {
    // R = Ry * Rx * Rz gives R[2][1] (column 2, row 1 in glm's column-major terms) = -sin(pitch).
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // Rounding can push the value just past 1, where asin would return NaN.
    const float sin_pitch = std::clamp(-m[2][1], -1.0f, 1.0f);
    const float pitch = std::asin(sin_pitch);
    float yaw;
    float roll;
    // The limit is reached about 0.26 degrees from vertical. Below it, the cosine of pitch cancels
    // out in both atan2 calls.
    if (std::abs(sin_pitch) < 0.99999f) {
        yaw = std::atan2(m[2][0], m[2][2]);
        roll = std::atan2(m[0][1], m[1][1]);
    } else {
        // Looking straight up or down: yaw and roll turn about the same axis; put it all in yaw.
        roll = 0.0f;
        yaw = std::atan2(-m[0][2], m[0][0]);
    }
    return { wrap_degrees(glm::degrees(pitch)), wrap_degrees(glm::degrees(yaw)), wrap_degrees(glm::degrees(roll)) };
}

glm::vec3 Transform::position() const {
    if (GameObject* parent = m_owner.parent()) return glm::vec3(parent->transform().local_to_world() * glm::vec4(m_position, 1.0f));
    return m_position;
}

void Transform::set_position(glm::vec3 world) {
    if (GameObject* parent = m_owner.parent()) {
        // With an unrotated parent at x = 10 and scale 2, world x = 14 is stored as 2. The
        // parent's matrix must be invertible, so no scale above may be zero.
        m_position = glm::vec3(glm::inverse(parent->transform().local_to_world()) * glm::vec4(world, 1.0f));
        return;
    }
    m_position = world;
}

glm::quat Transform::rotation() const {
    if (GameObject* parent = m_owner.parent()) return glm::normalize(parent->transform().rotation() * m_rotation);
    return m_rotation;
}

void Transform::set_rotation(glm::quat world) {
    world = glm::normalize(world);
    if (GameObject* parent = m_owner.parent()) {
        m_rotation = glm::normalize(glm::inverse(parent->transform().rotation()) * world);
        return;
    }
    m_rotation = world;
}

// Applied right to left: scale, then rotation, then translation, then the parent's matrix.
glm::mat4 Transform::local_to_world() const {
    glm::mat4 local = glm::translate(glm::mat4(1.0f), m_position) * glm::mat4_cast(m_rotation) *
                      glm::scale(glm::mat4(1.0f), m_scale);
    if (GameObject* parent = m_owner.parent()) return parent->transform().local_to_world() * local;
    return local;
}

// The axis may have any length but zero. Multiplying on the right turns about the object's own
// axes, on the left about the world's, which needs the world rotation and set_rotation to convert
// back.
void Transform::rotate(glm::vec3 axis, float angle_degrees, Space space) {
    const glm::quat turn = glm::angleAxis(glm::radians(angle_degrees), glm::normalize(axis));
    if (space == Space::Self) {
        m_rotation = glm::normalize(m_rotation * turn);
        return;
    }
    set_rotation(turn * rotation());
}

void Transform::rotate_euler(glm::vec3 euler_degrees, Space space) {
    const glm::quat turn = euler_to_quat(euler_degrees);
    if (space == Space::Self) {
        m_rotation = glm::normalize(m_rotation * turn);
        return;
    }
    set_rotation(turn * rotation());
}

} // namespace engine
