/*
 * Holds the skybox together with the scene and load count it was set under. skybox compares these
 * with the present ones and drops a stale material when asked, so no scene-change callback is
 * needed.
 */
#include "engine/gfx/RenderSettings.h"

#include "engine/core/Engine.h"

namespace engine::gfx {

RenderSettings& RenderSettings::of(Engine& engine) {
    if (RenderSettings* settings = engine.service<RenderSettings>()) return *settings;
    auto settings = std::make_shared<RenderSettings>(engine);
    engine.set_service<RenderSettings>(settings);
    return *settings;
}

void RenderSettings::set_skybox(std::shared_ptr<Material> material) {
    m_skybox = std::move(material);
    m_scene = m_engine.scenes().active();
    m_scene_load = m_engine.scenes().loads();
    ++m_changes;
}

std::shared_ptr<Material> RenderSettings::skybox() {
    if (m_skybox && !belongs_to_active_scene()) m_skybox.reset();
    return m_skybox;
}

bool RenderSettings::belongs_to_active_scene() const {
    // The pointer alone is not enough, because a later scene can get the same address.
    return m_scene == m_engine.scenes().active() && m_scene_load == m_engine.scenes().loads();
}

} // namespace engine::gfx
