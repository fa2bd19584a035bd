// The window library's entry point: the one symbol the program looks up in it.
#include "engine/gfx/GlRenderer.h"
#include "engine/gfx/WindowLibrary.h"

#include <type_traits>

extern "C" std::expected<std::shared_ptr<engine::gfx::Renderer>, std::string>
ombrelux_open_window_renderer(engine::Engine& engine, const std::string& title) {
    auto window = engine::gfx::GlRenderer::open(engine, title);
    if (!window) return std::unexpected(window.error());
    return std::shared_ptr<engine::gfx::Renderer>(std::move(*window));
}

static_assert(std::is_same_v<decltype(ombrelux_open_window_renderer), engine::gfx::OpenWindowRenderer>);
