#pragma once
// A rectangle of the immediate-mode GUI: window pixels with the origin at the top-left corner
// and y growing downwards (the opposite of touches, which start at the bottom-left).

#include <glm/vec2.hpp>

#include <algorithm>
#include <optional>

namespace engine::gui {

struct GuiRect {
    float x { 0.0f };
    float y { 0.0f };
    float width { 0.0f };
    float height { 0.0f };

    float x_max() const { return x + width; }
    float y_max() const { return y + height; }
    glm::vec2 position() const { return { x, y }; }
    glm::vec2 center() const { return { x + width * 0.5f, y + height * 0.5f }; }
    // Half-open on the far edges, so two touching rects never both hold a point.
    bool contains(glm::vec2 p) const { return p.x >= x && p.x < x_max() && p.y >= y && p.y < y_max(); }
    GuiRect moved(glm::vec2 by) const { return { x + by.x, y + by.y, width, height }; }
    bool operator==(const GuiRect&) const = default;
};

// The part two rects share; none when they do not overlap.
inline std::optional<GuiRect> overlap(const GuiRect& a, const GuiRect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x_max(), b.x_max()), y1 = std::min(a.y_max(), b.y_max());
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return GuiRect { x0, y0, x1 - x0, y1 - y0 };
}

} // namespace engine::gui
