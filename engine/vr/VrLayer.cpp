/*
 * Holds the stereo state and pushes it to the renderer when a setter is called or the window
 * changes size. The setters store their value and then call apply_to_renderer, which rebuilds the
 * whole view from the fields, so they may be called in any order. The pose is not pushed but read
 * on request. The gaze pointer helpers create a scene object under a fixed name and find it again
 * by that name.
 */
#include "engine/vr/VrLayer.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/gfx/Reticle.h"
#include "engine/gfx/Renderer.h"
#include "engine/input/Input.h"
#include "engine/vr/DistortionMesh.h"
#include "engine/vr/GazePointer.h"

namespace engine::vr {

// The frame hook captures this, so the layer must stay alive as long as the engine runs its hooks.
VrLayer::VrLayer(Engine& engine, VrSettings settings) : m_engine(engine), m_settings(settings) {
    // The lens mesh is made for the eye's shape: a window of another size needs a new one.
    engine.add_frame_hook(FramePhase::Input, [this] {
        const Screen& screen = m_engine.screen();
        const glm::ivec2 size(screen.width(), screen.height());
        if (size == m_applied_size) return;
        // Noted even with stereo off, since turning stereo on applies the size of that moment
        // itself.
        m_applied_size = size;
        if (m_stereo) apply_to_renderer();
    });
}

VrLayer& VrLayer::of(Engine& engine) {
    if (VrLayer* layer = engine.service<VrLayer>()) return *layer;
    auto layer = std::make_shared<VrLayer>(engine);
    engine.set_service<VrLayer>(layer);
    return *layer;
}

void VrLayer::set_settings(VrSettings settings) {
    m_settings = settings;
    apply_to_renderer();
}

bool VrLayer::load_device(std::string_view name) {
    if (name != "Cardboard" && name != "None") {
        log_line("Unknown VR device: " + std::string(name));
        return false;
    }
    m_device = std::string(name);
    apply_to_renderer();
    return true;
}

void VrLayer::set_stereo(bool enabled) {
    m_stereo = enabled;
    apply_to_renderer();
}

glm::quat VrLayer::centre_eye_rotation() const {
    if (Input* input = m_engine.service<Input>())
        if (auto attitude = input->gyro_attitude()) return *attitude;
    return m_has_scripted ? m_scripted : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

void VrLayer::apply_to_renderer() {
    gfx::Renderer* renderer = m_engine.service<gfx::Renderer>();
    // Nothing is lost without a renderer: the fields keep the state for the next call that finds
    // one.
    if (!renderer) return;
    if (!m_stereo) {
        renderer->set_stereo(std::nullopt);
        return;
    }
    const Screen& screen = m_engine.screen();
    m_applied_size = { screen.width(), screen.height() };
    // Each eye has half the width: 2400 by 1080 gives about 1.11. The max keeps a window of height
    // 0 from dividing by zero.
    const float eye_aspect = 0.5f * static_cast<float>(screen.width()) / static_cast<float>(std::max(screen.height(), 1));
    gfx::StereoView view = build_stereo_view(m_settings, eye_aspect);
    if (m_device != "Cardboard") {  // no lenses to correct for
        view.mesh.clear();
        view.indices.clear();
    }
    renderer->set_stereo(std::move(view));
}

GameObject& make_gaze_pointer(Scene& scene, GameObject& camera) {
    GameObject& pointer = scene.create(std::string(gaze_pointer_name), &camera);
    pointer.transform().set_local_position({ 0.0f, 0.0f, 2.0f });
    pointer.add_component<gfx::Reticle>();
    pointer.add_component<GazePointer>();
    pointer.set_active(false);
    return pointer;
}

GameObject* find_gaze_pointer(Scene& scene) { return scene.find_any(gaze_pointer_name); }

} // namespace engine::vr
