/*
 * Draws a row of dots whose opacity follows the engine clock, so the indicator keeps no animation
 * state.
 */
#include "engine/ui/BusyIndicator.h"

#include "engine/core/Engine.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace engine::ui {

float BusyIndicator::dot_alpha(int index, double seconds) {
    const double phase = std::fmod(std::max(seconds, 0.0), kCycleSeconds) / kCycleSeconds;  // 0..1
    // Distance of this dot from the lit position, around the ring of dots.
    const double lit = phase * kDots;
    // Dot centres lie at 0.5, 1.5 and 2.5. At 0.15 s lit is 0.5, so dot 0 has opacity 1 and the
    // others 0.25.
    double distance = std::fabs(lit - (double(index) + 0.5));
    // Wraps around the ring: with lit at 2.9, dot 0 is 0.6 away, not 2.4.
    distance = std::min(distance, kDots - distance);
    const double glow = std::clamp(1.0 - distance, 0.0, 1.0);
    return float(0.25 + 0.75 * glow);
}

void BusyIndicator::draw(DrawContext& ctx, const Rect& rect) const {
    if (!ctx.list) return;
    // The row spans eight radii, so a ninth of the width fits.
    const float radius = std::max(1.0f, std::min(rect.height() * 0.5f, rect.width() / (kDots * 3.0f)));
    const float gap = radius * 3.0f;
    const glm::vec2 centre = rect.center();
    const double now = engine().time();
    for (int i = 0; i < kDots; ++i) {
        const glm::vec2 at = ctx.to_imgui({ centre.x + gap * float(i - (kDots - 1) / 2.0f), centre.y });
        Color c = drawn_color();
        c.a *= dot_alpha(i, now);
        ctx.list->AddCircleFilled(ImVec2(at.x, at.y), radius, c.to_imgui(), 20);
    }
}

} // namespace engine::ui
