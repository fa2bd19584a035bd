#pragma once
// Where a UI object sits inside its parent's rect: anchors (fractions of the parent), a pivot
// (fraction of itself), an offset of the pivot from the anchor point and a size delta, both in
// canvas units (scaled by the canvas to pixels). Layout is pure: no drawing library involved.

#include "engine/core/Component.h"
#include "engine/ui/Geometry.h"

#include <glm/vec2.hpp>

namespace engine::ui {

class Canvas;

struct RectLayout {
    glm::vec2 anchor_min { 0.5f };
    glm::vec2 anchor_max { 0.5f };
    glm::vec2 pivot { 0.5f };
    glm::vec2 anchored_position { 0.0f };  // pivot relative to the anchors' reference point
    glm::vec2 size_delta { 100.0f };       // size minus the anchors' span
};

// The rect of `layout` inside `parent` (pixels), with canvas units scaled by `scale`.
Rect layout_rect(const RectLayout& layout, const Rect& parent, float scale);

class RectTransform : public Cloneable<RectTransform> {
public:
    RectTransform() = default;
    explicit RectTransform(RectLayout layout) : m_layout(layout) {}

    const RectLayout& layout() const { return m_layout; }
    void set_layout(const RectLayout& layout) { m_layout = layout; }
    void set_anchors(glm::vec2 min, glm::vec2 max) { m_layout.anchor_min = min; m_layout.anchor_max = max; }
    void set_pivot(glm::vec2 pivot) { m_layout.pivot = pivot; }
    void set_anchored_position(glm::vec2 p) { m_layout.anchored_position = p; }
    glm::vec2 anchored_position() const { return m_layout.anchored_position; }
    void set_size_delta(glm::vec2 s) { m_layout.size_delta = s; }
    glm::vec2 size_delta() const { return m_layout.size_delta; }
    // Anchors at the parent's corners, no offset: the object fills its parent.
    void stretch_to_parent();

    // The rect in window pixels from the bottom-left, through every parent up to the canvas.
    Rect screen_rect() const;
    // Pixels per canvas unit of the canvas this object is drawn on (1 without a canvas).
    float scale() const;

private:
    RectLayout m_layout;
};

// The rect of any object in window pixels (bottom-left): its RectTransform's, a root canvas's
// (the whole screen), or the nearest ancestor's; nullopt outside every canvas.
std::optional<Rect> screen_rect_of(const GameObject& object);
// The canvas that draws `object`: the nearest canvas at or above it; nullptr if none.
Canvas* canvas_of(const GameObject& object);
// The outermost canvas at or above `object`.
Canvas* root_canvas_of(const GameObject& object);

} // namespace engine::ui
