#include "engine/gfx/RendererSetup.h"

#include "engine/core/Engine.h"
#include "engine/gfx/NullRenderer.h"
#include "engine/gfx/RenderSettings.h"
#include "engine/gfx/WindowLibrary.h"

#include "engine/platform/Allocator.h"

namespace engine::gfx {

ImageWorkers& attach_image_workers(Engine& engine, const RendererOptions& options) {
    if (auto* workers = engine.service<ImageWorkers>()) return *workers;
    // Face-sized blocks (textures in a software GL driver, file buffers) come and go at every
    // step; the image workers' buffers share two arenas rather than one each.
    keep_large_blocks_in_heap(2);
    auto workers = std::make_shared<ImageWorkers>(options.images, options.decode_threads);
    engine.set_service<ImageWorkers>(workers);
    return *workers;
}

std::expected<Renderer*, RendererError> attach_renderer(Engine& engine, RendererOptions options) {
    ImageWorkers& workers = attach_image_workers(engine, options);
    std::shared_ptr<Renderer> renderer;
    if (options.headless) {
        renderer = std::make_shared<NullRenderer>(engine);
    } else {
        auto window = open_window_renderer(engine, options.title);
        if (!window) return std::unexpected(RendererError { window.error() });
        renderer = std::move(*window);
    }
    workers.limit_face_size(renderer->max_texture_size());
    RenderSettings::of(engine);
    engine.set_service<Renderer>(renderer);
    Renderer* raw = renderer.get();
    engine.add_frame_hook(FramePhase::Input, [raw] { raw->pump_events(); });
    engine.add_frame_hook(FramePhase::Render, [raw] { raw->render_frame(); });
    return raw;
}

} // namespace engine::gfx
