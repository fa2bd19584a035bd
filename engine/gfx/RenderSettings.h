#pragma once
// The active scene's render settings: its skybox material. A service of the engine; a skybox
// set by one scene is dropped as soon as another scene is loaded (its textures go with it).

#include "engine/gfx/Material.h"

#include <cstdint>
#include <memory>

namespace engine {
class Engine;
class Scene;
}

namespace engine::gfx {

class RenderSettings {
public:
    explicit RenderSettings(Engine& engine) : m_engine(engine) {}
    // The engine's settings, created on first use.
    static RenderSettings& of(Engine& engine);

    // Makes material the skybox of the active scene (nullptr: none).
    void set_skybox(std::shared_ptr<Material> material);
    // The active scene's skybox; nullptr when none was set since it was loaded.
    std::shared_ptr<Material> skybox();
    // Counts set_skybox calls, so that a caller can tell that the skybox changed.
    std::uint64_t skybox_changes() const { return m_changes; }

private:
    bool belongs_to_active_scene() const;

    Engine& m_engine;
    std::shared_ptr<Material> m_skybox;
    const Scene* m_scene { nullptr };
    std::uint64_t m_scene_load { 0 };
    std::uint64_t m_changes { 0 };
};

} // namespace engine::gfx
