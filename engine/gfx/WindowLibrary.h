#pragma once
// The window side of the engine (the GL renderer, SDL2's video and events, the desktop shell,
// Dear ImGui's SDL2/OpenGL3 backends) is a module of its own, ombrelux-window.so, opened the
// first time a window is: commands and headless runs start without SDL, GL and the libraries
// those bring. The module takes the engine's own functions from the program, which exports them.

#include <expected>
#include <memory>
#include <string>

namespace engine {
class Engine;
}

namespace engine::gfx {

class Renderer;

// The module's entry point, looked up by this name.
using OpenWindowRenderer = std::expected<std::shared_ptr<Renderer>, std::string>(Engine& engine, const std::string& title);
inline constexpr const char* open_window_renderer_entry = "ombrelux_open_window_renderer";

// Starts opening the module on a thread of its own (once), so that loading SDL, GL and the X
// libraries happens beside the rest of the start; open_window_renderer then waits for it.
void start_loading_window_library();

// Opens the module (once; it stays open for the rest of the process, since the window's
// objects live in it) and through it the window. Errors name the files tried or what the
// dynamic loader refused.
std::expected<std::shared_ptr<Renderer>, std::string> open_window_renderer(Engine& engine, const std::string& title);

} // namespace engine::gfx
