/*
 * Scrolls by shifting the content's anchored position; the viewport itself stays put. Drag events
 * move the content at once and feed a smoothed velocity, which update() spends after release. Each
 * of these moves ends in clamp_content(), which also tells update() which axes to stop. Distances
 * are worked out in window pixels and divided by the content's scale only when written back.
 */
#include "engine/ui/ScrollRect.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

#include <cmath>

namespace engine::ui {

glm::vec2 clamp_correction(const Rect& viewport, const Rect& content, bool horizontal, bool vertical) {
    glm::vec2 d(0.0f);
    if (horizontal) {
        if (content.width() <= viewport.width()) d.x = viewport.min.x - content.min.x;
        else if (content.min.x > viewport.min.x) d.x = viewport.min.x - content.min.x;
        else if (content.max.x < viewport.max.x) d.x = viewport.max.x - content.max.x;
    }
    if (vertical) {
        if (content.height() <= viewport.height()) d.y = viewport.max.y - content.max.y;
        else if (content.max.y < viewport.max.y) d.y = viewport.max.y - content.max.y;
        else if (content.min.y > viewport.min.y) d.y = viewport.min.y - content.min.y;
    }
    return d;
}

void ScrollRect::remap(const CloneMap& map) {
    // The clone starts with the source's link, so it must be swapped for the copied content; the
    // cast relies on the map returning a component of the same type.
    if (RectTransform* c = m_content.get()) m_content.reset(static_cast<RectTransform*>(map.component(c)));
}

glm::bvec2 ScrollRect::clamp_content() {
    RectTransform* content = m_content.get();
    const std::optional<Rect> view = screen_rect_of(game_object());
    if (!content || !view) return { false, false };
    const glm::vec2 d = clamp_correction(*view, content->screen_rect(), m_horizontal, m_vertical);
    if (d == glm::vec2(0.0f)) return { false, false };
    // The correction is in pixels: 30 px at scale 1.5 is 20 canvas units.
    content->set_anchored_position(content->anchored_position() + d / content->scale());
    return { d.x != 0.0f, d.y != 0.0f };
}

void ScrollRect::move_by(glm::vec2 delta_px) {
    RectTransform* content = m_content.get();
    if (!content) return;
    const glm::vec2 masked { m_horizontal ? delta_px.x : 0.0f, m_vertical ? delta_px.y : 0.0f };
    content->set_anchored_position(content->anchored_position() + masked / content->scale());
}

void ScrollRect::scroll_by(glm::vec2 delta_px) {
    move_by(delta_px);
    clamp_content();
}

glm::vec2 ScrollRect::normalized_position() const {
    RectTransform* content = m_content.get();
    const std::optional<Rect> view = screen_rect_of(game_object());
    if (!content || !view) return { 0.0f, 1.0f };
    const Rect c = content->screen_rect();
    const float spare_x = c.width() - view->width();
    const float spare_y = c.height() - view->height();
    const float x = spare_x > 0.0f ? (view->min.x - c.min.x) / spare_x : 0.0f;
    // Content 300 tall starting 50 below a viewport of 100 gives 50 / 200 = 0.25. Without spare
    // height the answer is 1, the top.
    const float y = spare_y > 0.0f ? (view->min.y - c.min.y) / spare_y : 1.0f;
    return { std::clamp(x, 0.0f, 1.0f), std::clamp(y, 0.0f, 1.0f) };
}

void ScrollRect::set_normalized_position(glm::vec2 p) {
    RectTransform* content = m_content.get();
    const std::optional<Rect> view = screen_rect_of(game_object());
    if (!content || !view) return;
    const Rect c = content->screen_rect();
    glm::vec2 d(0.0f);
    // Inverts normalized_position(): finds where the content's min must lie and moves by the
    // difference. A fraction outside 0..1 overshoots and is pulled back by the clamp below.
    if (m_horizontal && c.width() > view->width()) d.x = (view->min.x - p.x * (c.width() - view->width())) - c.min.x;
    if (m_vertical && c.height() > view->height()) d.y = (view->min.y - p.y * (c.height() - view->height())) - c.min.y;
    content->set_anchored_position(content->anchored_position() + d / content->scale());
    clamp_content();
}

void ScrollRect::on_begin_drag(const PointerEvent&) {
    m_dragging = true;
    m_velocity = glm::vec2(0.0f);
    m_last_drag_time = engine().time();
}

void ScrollRect::on_drag(const PointerEvent&, glm::vec2 delta_px) {
    scroll_by(delta_px);
    const double now = engine().time();
    const double dt = now - m_last_drag_time;
    m_last_drag_time = now;
    // Two drag events at the same engine time would divide by zero; the second still scrolls but
    // leaves the velocity alone.
    if (dt > 0.0) {
        // A steady 600 px/s from rest reads 300, 450, then 525 over three events.
        const glm::vec2 masked { m_horizontal ? delta_px.x : 0.0f, m_vertical ? delta_px.y : 0.0f };
        // Smoothed like a finger's speed: recent moves count most.
        m_velocity = glm::mix(m_velocity, masked / float(dt), 0.5f);
    }
}

void ScrollRect::on_end_drag(const PointerEvent&) {
    m_dragging = false;
    if (!m_inertia) m_velocity = glm::vec2(0.0f);
    // A finger held still before letting go throws nothing.
    if (engine().time() - m_last_drag_time > 0.1) m_velocity = glm::vec2(0.0f);
}

void ScrollRect::update() {
    // on_drag() has already moved and clamped the content; the velocity is only kept for the
    // release.
    if (m_dragging) return;
    const float dt = float(engine().delta_time());
    if (m_velocity == glm::vec2(0.0f) || dt <= 0.0f) {
        clamp_content();  // the content or viewport may have changed size
        return;
    }
    move_by(m_velocity * dt);
    const glm::bvec2 hit = clamp_content();
    // The power of dt makes the slowdown independent of frame rate: at 0.135, 1000 px/s falls to
    // 135 after one second however many frames that took.
    m_velocity *= std::pow(m_deceleration, dt);
    if (hit.x) m_velocity.x = 0.0f;
    if (hit.y) m_velocity.y = 0.0f;
    // Decay alone only approaches zero, so a crawl below 1 px/s is cut off.
    if (glm::length(m_velocity) < 1.0f) m_velocity = glm::vec2(0.0f);
}

} // namespace engine::ui
