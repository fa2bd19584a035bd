#pragma once
// The one call that gives an engine its renderer: the window renderer (SDL2 window, GL 3.3
// core, Dear ImGui with its SDL2/OpenGL3 backends, the event pump, the desktop shell), or the
// null renderer for headless runs. Also attaches the image workers and the render settings.

#include "engine/gfx/ImageWorkers.h"

#include <expected>
#include <string>

namespace engine {
class Engine;
}

namespace engine::gfx {

class Renderer;

struct RendererOptions {
    bool headless { false };
    std::string title { "ombrelux" };
    ImageSettings images;
    unsigned decode_threads { 0 };  // 0: one per core, at most 8
};

struct RendererError {
    std::string message;
};

// Attaches the image workers (once: a second call returns those already there), so that work
// can start on them before the window opens.
ImageWorkers& attach_image_workers(Engine& engine, const RendererOptions& options);

// Attaches Renderer, ImageWorkers and RenderSettings as services and hooks the renderer into
// the Input and Render phases. The renderer lives as long as the engine.
[[nodiscard]] std::expected<Renderer*, RendererError> attach_renderer(Engine& engine, RendererOptions options);

} // namespace engine::gfx
