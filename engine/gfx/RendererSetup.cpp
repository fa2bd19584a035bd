#include "engine/gfx/RendererSetup.h"

#include "engine/core/Engine.h"
#include "engine/gfx/GlRenderer.h"
#include "engine/gfx/NullRenderer.h"
#include "engine/gfx/RenderSettings.h"

#include <malloc.h>

namespace engine::gfx {

namespace {
// Face-sized blocks (16 MiB textures in a software GL driver, file buffers) come and go at every
// step. glibc's default moves its mmap and trim thresholds as they do, so that memory is handed
// back and fetched again (page faults on every reuse) or kept at random, and the process's
// size wanders. Fixed thresholds keep such blocks in the heap for reuse: the size stays at its
// high-water mark instead of creeping.
// The image workers' file buffers share two arenas rather than one each, for the same reason.
void settle_allocator() {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_ARENA_MAX, 2);
}
} // namespace

std::expected<Renderer*, RendererError> attach_renderer(Engine& engine, RendererOptions options) {
    settle_allocator();
    auto workers = std::make_shared<ImageWorkers>(options.images, options.decode_threads);
    std::shared_ptr<Renderer> renderer;
    if (options.headless) {
        renderer = std::make_shared<NullRenderer>(engine);
    } else {
        auto window = GlRenderer::open(engine, options.title);
        if (!window) return std::unexpected(RendererError { window.error() });
        renderer = std::move(*window);
    }
    workers->limit_face_size(renderer->max_texture_size());
    engine.set_service<ImageWorkers>(workers);
    RenderSettings::of(engine);
    engine.set_service<Renderer>(renderer);
    Renderer* raw = renderer.get();
    engine.add_frame_hook(FramePhase::Input, [raw] { raw->pump_events(); });
    engine.add_frame_hook(FramePhase::Render, [raw] { raw->render_frame(); });
    return raw;
}

} // namespace engine::gfx
