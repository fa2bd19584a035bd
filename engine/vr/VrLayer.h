#pragma once
// The VR layer for phone headsets: the loaded device ("Cardboard" or "None"), stereo rendering
// on or off, the centre-eye pose, and the scene's gaze pointer. A service of the engine; it
// tells the renderer (when there is one) how to draw each frame.

#include "engine/vr/VrSettings.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <string>
#include <string_view>

namespace engine {
class Engine;
class GameObject;
class Scene;
}

namespace engine::vr {

class VrLayer {
public:
    explicit VrLayer(Engine& engine, VrSettings settings = {});
    // The engine's layer, created with default settings on first use.
    static VrLayer& of(Engine& engine);

    const VrSettings& settings() const { return m_settings; }
    void set_settings(VrSettings settings);

    // Loads a device by name; false (and one log line) for a name the layer does not know.
    bool load_device(std::string_view name);
    const std::string& device() const { return m_device; }

    // Stereo rendering: side by side, lens-corrected when the "Cardboard" device is loaded.
    void set_stereo(bool enabled);
    bool stereo() const { return m_stereo; }

    // The centre eye's pose: the gyroscope's attitude when there is one, else a scripted pose,
    // else straight ahead.
    glm::quat centre_eye_rotation() const;
    glm::vec3 centre_eye_position() const { return glm::vec3(0.0f); }
    void set_scripted_pose(glm::quat rotation) { m_scripted = rotation; m_has_scripted = true; }

private:
    void apply_to_renderer();

    Engine& m_engine;
    VrSettings m_settings;
    std::string m_device { "None" };
    bool m_stereo { false };
    glm::quat m_scripted { 1.0f, 0.0f, 0.0f, 0.0f };
    bool m_has_scripted { false };
    glm::ivec2 m_applied_size { 0 };  // the screen size the renderer's stereo view was made for
};

// The gaze pointer: a reticle object under the camera, hidden until shown.
inline constexpr std::string_view gaze_pointer_name = "GvrReticlePointer";
GameObject& make_gaze_pointer(Scene& scene, GameObject& camera);
// The scene's gaze pointer, shown or hidden; nullptr when the scene has none.
GameObject* find_gaze_pointer(Scene& scene);

} // namespace engine::vr
