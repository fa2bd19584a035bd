#pragma once
// Position, rotation and scale of a GameObject, local to its parent. Left-handed, Y up.
// Euler angles are degrees meaning q = Ry * Rx * Rz: roll about Z first, then pitch about X,
// then yaw about Y, in world axes; read back each in [0, 360) with pitch from [-90, 90].

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

class GameObject;

enum class Space { World, Self };

glm::quat euler_to_quat(glm::vec3 euler_degrees);
glm::vec3 quat_to_euler(glm::quat rotation); // each component in [0, 360)

class Transform {
public:
    explicit Transform(GameObject& owner) : m_owner(owner) {}

    // Local pose (relative to the parent; world pose for a root object).
    glm::vec3 local_position() const { return m_position; }
    void set_local_position(glm::vec3 p) { m_position = p; }
    glm::quat local_rotation() const { return m_rotation; }
    void set_local_rotation(glm::quat q) { m_rotation = glm::normalize(q); }
    glm::vec3 local_euler_angles() const { return quat_to_euler(m_rotation); }
    void set_local_euler_angles(glm::vec3 e) { m_rotation = euler_to_quat(e); }
    glm::vec3 local_scale() const { return m_scale; }
    void set_local_scale(glm::vec3 s) { m_scale = s; }

    // World pose, composed through the parents.
    glm::vec3 position() const;
    void set_position(glm::vec3 world);
    glm::quat rotation() const;
    void set_rotation(glm::quat world);
    glm::vec3 euler_angles() const { return quat_to_euler(rotation()); }
    void set_euler_angles(glm::vec3 e) { set_rotation(euler_to_quat(e)); }
    glm::mat4 local_to_world() const;

    // Turns by angle_degrees about axis, an axis of the world or of the object itself.
    void rotate(glm::vec3 axis, float angle_degrees, Space space = Space::Self);
    void rotate_euler(glm::vec3 euler_degrees, Space space = Space::Self);

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }

    GameObject& game_object() const { return m_owner; }

private:
    GameObject& m_owner;
    glm::vec3 m_position { 0.0f };
    glm::quat m_rotation { 1.0f, 0.0f, 0.0f, 0.0f };
    glm::vec3 m_scale { 1.0f };
};

} // namespace engine
