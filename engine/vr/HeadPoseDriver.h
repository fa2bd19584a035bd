#pragma once
// Drives its camera from the VR layer's centre-eye pose while stereo rendering is on: the
// camera's local rotation becomes the pose, inside whatever frame its parent holds. Without a
// gyroscope a drag turns the scripted pose (yaw and pitch, pitch kept short of the poles), so a
// desktop can look around in the headset view too.

#include "engine/core/Component.h"

namespace engine::vr {

class HeadPoseDriver : public Cloneable<HeadPoseDriver> {
public:
    static constexpr float degrees_per_pixel = 0.25f;
    static constexpr float max_pitch = 85.0f;

protected:
    void update() override;

private:
    float m_yaw { 0.0f };
    float m_pitch { 0.0f };
};

} // namespace engine::vr
