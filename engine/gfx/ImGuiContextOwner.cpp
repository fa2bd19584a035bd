/*
 * Holds one Dear ImGui context, makes it current again before fonts are built or a frame is run,
 * and brackets the engine's GUI pass with NewFrame and Render.
 */
#include "engine/gfx/ImGuiContextOwner.h"

#include "engine/core/Engine.h"

#include <imgui.h>

namespace engine::gfx {

ImGuiContextOwner::ImGuiContextOwner() : m_context(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(m_context);
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini in the working folder
    ImGui::GetIO().LogFilename = nullptr;
}

ImGuiContextOwner::~ImGuiContextOwner() { ImGui::DestroyContext(m_context); }

void ImGuiContextOwner::build_fonts_cpu() {
    ImGui::SetCurrentContext(m_context);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Called for its side effect: the atlas builds and keeps the pixels, so the outputs are
    // dropped.
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
}

void ImGuiContextOwner::run_gui_frame(Engine& engine, bool headless) {
    ImGui::SetCurrentContext(m_context);
    ImGuiIO& io = ImGui::GetIO();
    if (headless) {
        io.DisplaySize = ImVec2(static_cast<float>(engine.screen().width()), static_cast<float>(engine.screen().height()));
        // NewFrame asserts a positive delta after the first frame, so a delta of 0 becomes 1/60 s.
        io.DeltaTime = engine.delta_time() > 0.0 ? static_cast<float>(engine.delta_time()) : 1.0f / 60.0f;
        // NewFrame needs a built atlas; later frames skip this.
        if (!io.Fonts->IsBuilt()) build_fonts_cpu();
    }
    ImGui::NewFrame();
    engine.run_gui_pass();
    ImGui::Render();
}

} // namespace engine::gfx
