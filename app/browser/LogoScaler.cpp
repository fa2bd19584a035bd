/*
 * Fits the logo to the canvas width left beside the hamburger button, at start and whenever the
 * canvas width differs from the last one measured. Each pass first restores the logo's original
 * size and scale, then measures, then applies the new factor.
 */
#include "app/browser/LogoScaler.h"

#include "engine/core/Transform.h"
#include "engine/ui/RectTransform.h"

namespace app {

std::optional<float> logo_scale(float canvas_width, float hamburger_width, float logo_width, float logo_x) {
    // With a canvas of 800, a button of 100, a logo of 300 and an offset of 25, the factor is 700
    // / 350 = 2.
    const float divisor = logo_width + 2.0f * logo_x;
    if (!(divisor > 0.0f)) return std::nullopt;
    return (canvas_width - hamburger_width) / divisor;
}

namespace {
// Width in canvas units of an object's rect.
float width_of(const engine::GameObject& object) {
    const auto* rect = object.get_component<engine::ui::RectTransform>();
    const std::optional<engine::ui::Rect> r = engine::ui::screen_rect_of(object);
    if (!rect || !r) return 0.0f;
    // Dividing the screen width by the rect's scale gives canvas units; a missing rect or a scale
    // of zero gives 0.
    const float scale = rect->scale();
    return scale > 0.0f ? r->width() / scale : 0.0f;
}
} // namespace

void LogoScaler::start() { rescale_logo(); }

void LogoScaler::update() {
    const engine::GameObject* c = canvas.get();
    // m_seen_width starts at -1, which no measured width equals, so a pass that found an object
    // missing is tried again each frame.
    if (c && width_of(*c) != m_seen_width) rescale_logo();
}

void LogoScaler::rescale_logo() {
    engine::GameObject* l = logo.get();
    engine::GameObject* c = canvas.get();
    engine::GameObject* h = hamburger_menu.get();
    if (!l || !c || !h) return;
    auto* rect = l->get_component<engine::ui::RectTransform>();
    if (!rect) return;
    // Taken once, before any scaling, because a later size already contains a factor.
    if (!m_base_size) m_base_size = rect->size_delta();
    // Measuring the logo while still scaled would feed the old factor into the new one.
    l->transform().set_local_scale({ 1.0f, 1.0f, 1.0f });
    rect->set_size_delta(*m_base_size);
    m_seen_width = width_of(*c);
    const std::optional<float> s = logo_scale(m_seen_width, width_of(*h), width_of(*l), rect->anchored_position().x);
    if (!s) return;
    l->transform().set_local_scale({ *s, *s, 1.0f });
    rect->set_size_delta(*m_base_size * *s);
}

} // namespace app
