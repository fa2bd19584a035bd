#pragma once
// Owns one Dear ImGui context (created current, destroyed with the owner) and runs the GUI
// half of a frame around the engine's GUI pass. Used by both renderers.

struct ImGuiContext;

namespace engine {
class Engine;
}

namespace engine::gfx {

class ImGuiContextOwner {
public:
    ImGuiContextOwner();
    ~ImGuiContextOwner();
    ImGuiContextOwner(const ImGuiContextOwner&) = delete;
    ImGuiContextOwner& operator=(const ImGuiContextOwner&) = delete;

    // ImGui::NewFrame, the engine's GUI pass, ImGui::Render. The backends' NewFrame calls come
    // first (the window renderer makes them); display size and delta are set here when headless.
    void run_gui_frame(Engine& engine, bool headless);
    // Builds the font atlas on the CPU (what a headless renderer needs for measuring text).
    void build_fonts_cpu();

private:
    ImGuiContext* m_context { nullptr };
};

} // namespace engine::gfx
