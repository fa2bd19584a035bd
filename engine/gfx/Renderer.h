#pragma once
// Draws the engine's frames: the first enabled camera's view of the scene's skybox (both eyes
// when stereo is on), the gaze reticles, then the immediate-mode GUI pass. Attached to the
// engine as a service by attach_renderer, which also hooks it into the Input and Render phases.
//
// Index: frame (pump_events, render_frame) | fonts | screenshots | textures | stereo

#include "engine/gfx/StereoView.h"
#include "engine/gfx/Texture.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace engine {
class Engine;
class Scene;
}

namespace engine::gfx {

class Camera;
class Material;

class Renderer {
public:
    explicit Renderer(Engine& engine) : m_engine(engine) {}
    virtual ~Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    virtual std::string_view name() const = 0;

    // ---- Frame (called from the engine's frame phases) ----------------------------------
    // Window events to ImGui and to the engine (nothing headless).
    virtual void pump_events() = 0;
    // Draws the frame, runs the GUI pass, presents, and writes a requested screenshot.
    virtual void render_frame() = 0;

    // ---- Fonts --------------------------------------------------------------------------
    // Re-uploads the font atlas after fonts were added to ImGui::GetIO().Fonts.
    virtual void rebuild_fonts() = 0;

    // ---- Screenshots --------------------------------------------------------------------
    // A PNG of the next finished frame goes to path (one log line says where, or why not).
    void request_screenshot(std::filesystem::path path) { m_screenshot = std::move(path); }
    bool screenshot_pending() const { return m_screenshot.has_value(); }

    // ---- Textures -----------------------------------------------------------------------
    // Gives the renderer its copy of the texture now (otherwise it happens when first drawn);
    // the CPU pixels are released.
    virtual void upload(Texture& texture) = 0;
    // The name Dear ImGui's draw lists use for the texture, uploading it first when needed;
    // 0 when this renderer draws no pixels.
    virtual std::uint64_t gui_texture_id(Texture& texture) = 0;
    bool needs_upload(const Texture& texture) const { return !texture.gpu() || texture.gpu_revision() != texture.revision(); }
    // Textures the renderer holds a copy of right now.
    int live_texture_count() const { return *m_live_textures; }
    virtual int max_texture_size() const = 0;
    // Waits until the GPU has done everything asked of it (for timing).
    virtual void finish() {}

    // ---- Stereo -------------------------------------------------------------------------
    void set_stereo(std::optional<StereoView> stereo) { m_stereo = std::move(stereo); }
    const std::optional<StereoView>& stereo() const { return m_stereo; }

protected:
    // What a frame shows: the active scene's first enabled camera and its skybox.
    Camera* find_camera() const;
    std::shared_ptr<Material> skybox() const;
    // Uploads every texture of the material that has none or a stale one.
    void upload_material(const Material& material);
    std::optional<std::filesystem::path> take_screenshot_request() { return std::exchange(m_screenshot, std::nullopt); }
    // Counts one live renderer-side texture for as long as the returned token lives.
    std::shared_ptr<int> live_counter() const { return m_live_textures; }

    Engine& m_engine;

private:
    std::optional<std::filesystem::path> m_screenshot;
    std::optional<StereoView> m_stereo;
    std::shared_ptr<int> m_live_textures { std::make_shared<int>(0) };
};

// Counts itself in a renderer's live-texture counter while it exists.
class CountedGpuTexture : public GpuTexture {
public:
    explicit CountedGpuTexture(std::shared_ptr<int> counter) : m_counter(std::move(counter)) { ++*m_counter; }
    ~CountedGpuTexture() override { --*m_counter; }
    CountedGpuTexture(const CountedGpuTexture&) = delete;
    CountedGpuTexture& operator=(const CountedGpuTexture&) = delete;

private:
    std::shared_ptr<int> m_counter;
};

} // namespace engine::gfx
