#pragma once
// A scroll view: its own rect is the viewport (children are clipped to it), `content` moves
// under a drag, vertically and/or horizontally, keeps moving with inertia after release, and is
// clamped so that it never leaves a gap at an edge.

#include "engine/core/Weak.h"
#include "engine/ui/Geometry.h"
#include "engine/ui/PointerHandler.h"

#include <glm/vec2.hpp>
#include <glm/vector_relational.hpp>

namespace engine::ui {

class RectTransform;

// How far (pixels) content must move so that it covers the viewport on each enabled axis; a
// content smaller than the viewport keeps its top-left corner at the viewport's.
glm::vec2 clamp_correction(const Rect& viewport, const Rect& content, bool horizontal, bool vertical);

class ScrollRect : public Component, public PointerHandler {
public:
    std::unique_ptr<Component> clone() const override { return std::make_unique<ScrollRect>(*this); }
    void remap(const CloneMap& map) override;

    void set_content(RectTransform* content) { m_content.reset(content); }
    RectTransform* content() const { return m_content.get(); }
    void set_horizontal(bool on) { m_horizontal = on; }
    void set_vertical(bool on) { m_vertical = on; }
    bool horizontal() const { return m_horizontal; }
    bool vertical() const { return m_vertical; }
    void set_inertia(bool on) { m_inertia = on; }
    // Fraction of the speed left after one second.
    void set_deceleration_rate(float r) { m_deceleration = r; }
    glm::vec2 velocity() const { return m_velocity; }
    void stop_movement() { m_velocity = glm::vec2(0.0f); }

    // 0..1 per axis: x 0 = left edge shown, y 1 = top edge shown.
    glm::vec2 normalized_position() const;
    void set_normalized_position(glm::vec2 p);
    // Moves the content by `delta_px` (pixels), then clamps it.
    void scroll_by(glm::vec2 delta_px);

    bool handles_click() const override { return false; }
    bool handles_drag() const override { return true; }
    void on_begin_drag(const PointerEvent&) override;
    void on_drag(const PointerEvent&, glm::vec2 delta_px) override;
    void on_end_drag(const PointerEvent&) override;
    bool dragging() const { return m_dragging; }

protected:
    void update() override;

private:
    // Clamps the content; returns the axes that hit an edge.
    glm::bvec2 clamp_content();
    void move_by(glm::vec2 delta_px);

    Weak<RectTransform> m_content;
    bool m_horizontal { false };
    bool m_vertical { true };
    bool m_inertia { true };
    float m_deceleration { 0.135f };
    bool m_dragging { false };
    glm::vec2 m_velocity { 0.0f };  // pixels per second
    double m_last_drag_time { 0.0 };
};

} // namespace engine::ui
