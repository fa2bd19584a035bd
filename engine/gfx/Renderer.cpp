/*
 * Holds what renderers share for choosing a frame's content: the camera, the skybox and the
 * textures still to upload. Without an active scene or an enabled camera, find_camera returns
 * nullptr, which callers must expect.
 */
#include "engine/gfx/Renderer.h"

#include "engine/core/Engine.h"
#include "engine/gfx/Camera.h"
#include "engine/gfx/Material.h"
#include "engine/gfx/RenderSettings.h"

namespace engine::gfx {

Camera* Renderer::find_camera() const {
    Scene* scene = m_engine.scenes().active();
    if (!scene) return nullptr;
    for (Camera* camera : scene->find_components<Camera>())
        if (camera->is_active_and_enabled()) return camera;
    return nullptr;
}

std::shared_ptr<Material> Renderer::skybox() const { return RenderSettings::of(m_engine).skybox(); }

void Renderer::upload_material(const Material& material) {
    // Skips slots bound to null and textures whose GPU copy is at the current revision.
    for (const auto& [slot, texture] : material.textures())
        if (texture && needs_upload(*texture)) upload(*texture);
}

} // namespace engine::gfx
