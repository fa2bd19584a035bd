#pragma once
// The renderer for --headless: draws nothing, but keeps an ImGui context and runs the GUI pass
// so that layout and text measuring work, and "uploads" textures by keeping only their sizes.

#include "engine/gfx/ImGuiContextOwner.h"
#include "engine/gfx/Renderer.h"

namespace engine::gfx {

class NullRenderer final : public Renderer {
public:
    explicit NullRenderer(Engine& engine);

    std::string_view name() const override { return "null"; }
    void pump_events() override {}
    void render_frame() override;
    void rebuild_fonts() override { m_imgui.build_fonts_cpu(); }
    void upload(Texture& texture) override;
    std::uint64_t gui_texture_id(Texture&) override { return 0; }
    int max_texture_size() const override { return 16384; }

private:
    ImGuiContextOwner m_imgui;
};

} // namespace engine::gfx
