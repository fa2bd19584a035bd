/*
 * Draws the shell's current notice as a rounded box near the bottom of the screen, fading out at
 * the end of its time. It keeps no timer: each frame the text and opacity are worked out from the
 * notice, its time stamp and the engine clock, so a newer notice simply takes over. The timing
 * sits in shown_at(), which takes the clock as an argument, and draw() does only layout and
 * painting.
 */
#include "engine/ui/Toast.h"

#include "engine/core/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Fonts.h"
#include "engine/ui/Text.h"

#include <imgui.h>

#include <algorithm>

namespace engine::ui {

namespace {
constexpr float kTextSize = 24.0f;    // canvas units of a 540 x 960 portrait reference
constexpr float kPadding = 16.0f;
constexpr float kBottomMargin = 70.0f;
constexpr float kMaxWidthShare = 0.86f;
} // namespace

Toast::Toast(Engine& engine) : m_engine(engine) {
    // The overlay captures this, so the toast must stay alive at the same address for as long as
    // the engine calls it.
    engine.add_gui_overlay([this] { draw(); });
}

std::optional<Toast::Shown> Toast::shown_at(const Shell& shell, double now) {
    if (shell.notice().empty()) return std::nullopt;
    const double age = now - shell.notice_time();
    // The notice is gone at exactly kSeconds, and one stamped later than now is not shown.
    if (age < 0.0 || age >= kSeconds) return std::nullopt;
    const double left = kSeconds - age;
    // Opaque until kFadeSeconds remain, then linear: with half of that left, alpha is 0.5.
    const float alpha = left < kFadeSeconds ? float(left / kFadeSeconds) : 1.0f;
    return Shown { shell.notice(), alpha };
}

std::optional<Toast::Shown> Toast::shown() const { return shown_at(m_engine.shell(), m_engine.time()); }

void Toast::draw() const {
    const std::optional<Shown> notice = shown();
    if (!notice || !ImGui::GetCurrentContext()) return;
    const glm::vec2 screen { float(m_engine.screen().width()), float(m_engine.screen().height()) };
    const float scale = Canvas::scale_for(screen, { 540.0f, 960.0f }, 0.5f);
    Fonts* fonts = m_engine.service<Fonts>();
    if (fonts) fonts->add_glyphs(notice->text);
    const FontMeasure measure(fonts, FontStyle::Regular);
    const float size = kTextSize * scale;
    const float pad = kPadding * scale;
    // Padding comes off both sides so that the box, not the text, keeps to the width share: a 1000
    // px screen with 20 px padding leaves 860 - 40 = 820 for text.
    const float max_text_width = screen.x * kMaxWidthShare - 2.0f * pad;
    const std::vector<std::string> lines = break_lines(notice->text, max_text_width, size, true, measure);
    float text_width = 0.0f;
    // The box shrinks to the widest line, so a short notice gets a narrow box.
    for (const std::string& line : lines) text_width = std::max(text_width, measure.width(line, size));
    const float line_h = measure.line_height(size);
    const glm::vec2 box { text_width + 2.0f * pad, line_h * float(lines.size()) + 2.0f * pad };
    // Dear ImGui's y runs down from the top.
    const ImVec2 top_left { (screen.x - box.x) * 0.5f, screen.y - kBottomMargin * scale - box.y };
    const ImVec2 bottom_right { top_left.x + box.x, top_left.y + box.y };
    // The foreground list is painted over ImGui's windows.
    ImDrawList* list = ImGui::GetForegroundDrawList();
    list->AddRectFilled(top_left, bottom_right, Color { 0.12f, 0.12f, 0.12f, 0.88f * notice->alpha }.to_imgui(), box.y * 0.25f);
    ImFont* font = fonts && fonts->built() ? fonts->font(FontStyle::Regular) : ImGui::GetFont();
    const float lead = (line_h - size) * 0.5f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines are centred one by one, so each needs its own width.
        const float w = measure.width(lines[i], size);
        const ImVec2 at { top_left.x + (box.x - w) * 0.5f, top_left.y + pad + line_h * float(i) + lead };
        list->AddText(font, size, at, Color { 1, 1, 1, notice->alpha }.to_imgui(), lines[i].data(), lines[i].data() + lines[i].size());
    }
}

} // namespace engine::ui
