/*
 * Goes through a frame without drawing: it uploads the skybox's textures, runs the GUI pass and
 * answers a screenshot request with a log line. An upload creates a SizeOnlyTexture, which holds
 * no pixels but still counts in the renderer's live-texture counter.
 */
#include "engine/gfx/NullRenderer.h"

#include "engine/core/Log.h"
#include "engine/gfx/Material.h"

namespace engine::gfx {

namespace {
class SizeOnlyTexture final : public CountedGpuTexture {
public:
    SizeOnlyTexture(std::shared_ptr<int> counter, int width, int height)
        : CountedGpuTexture(std::move(counter)), m_id(++s_last_id), m_width(width), m_height(height) {}
    std::uint64_t id() const override { return m_id; }
    // Incremented before use, so ids start at 1 and 0 is never given out.
    static inline std::uint64_t s_last_id { 0 };
    std::uint64_t m_id;
    int m_width;
    int m_height;
};
} // namespace

NullRenderer::NullRenderer(Engine& engine) : Renderer(engine) { m_imgui.build_fonts_cpu(); }

void NullRenderer::upload(Texture& texture) {
    texture.set_uploaded(std::make_unique<SizeOnlyTexture>(live_counter(), texture.width(), texture.height()));
}

void NullRenderer::render_frame() {
    if (auto material = skybox()) upload_material(*material);
    m_imgui.run_gui_frame(m_engine, true);
    // Taking the request also clears it, so each one is logged once.
    if (auto path = take_screenshot_request())
        log_line("Screenshot not written (the headless renderer draws no pixels): " + path->string());
}

} // namespace engine::gfx
