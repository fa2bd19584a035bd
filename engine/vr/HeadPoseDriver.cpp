#include "engine/vr/HeadPoseDriver.h"

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/vr/VrLayer.h"

#include <algorithm>

namespace engine::vr {

void HeadPoseDriver::update() {
    VrLayer& layer = VrLayer::of(engine());
    if (!layer.stereo()) return;
    const Input* input = engine().service<Input>();
    if (input && !input->gyro_available() && input->touch_count() > 0 && input->touch(0).phase == TouchPhase::Moved) {
        // The picture follows the finger: a drag to the right looks left, a drag up looks down.
        const glm::vec2 d = input->touch(0).delta_position;
        m_yaw -= d.x * degrees_per_pixel;
        m_pitch = std::clamp(m_pitch + d.y * degrees_per_pixel, -max_pitch, max_pitch);
        layer.set_scripted_pose(euler_to_quat({ m_pitch, m_yaw, 0.0f }));
    }
    transform().set_local_position(layer.centre_eye_position());
    transform().set_local_rotation(layer.centre_eye_rotation());
}

} // namespace engine::vr
