/*
 * Resolves nested layouts to window pixels by walking up the parents on each call; nothing is
 * cached, so a changed layout shows in the next query. The walk ends at the root canvas, whose
 * rect is the screen's, and each rect found on the way back down is the parent rect for the next.
 * Nested canvases are laid out like other objects, and the root's scale factor serves at every
 * depth.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"

namespace engine::ui {

// On one axis, parent 0..200, anchors and pivot 0.5, position 10, size delta 100 and scale 2 give
// size 200, pivot at 120 and a rect of 20..220.
Rect layout_rect(const RectLayout& layout, const Rect& parent, float scale) {
    const glm::vec2 parent_size = parent.size();
    const glm::vec2 anchor_min = parent.min + parent_size * layout.anchor_min;
    const glm::vec2 anchor_max = parent.min + parent_size * layout.anchor_max;
    const glm::vec2 size = (anchor_max - anchor_min) + layout.size_delta * scale;
    const glm::vec2 reference = anchor_min + (anchor_max - anchor_min) * layout.pivot;
    const glm::vec2 pivot_at = reference + layout.anchored_position * scale;
    Rect r;
    r.min = pivot_at - size * layout.pivot;
    r.max = r.min + size;
    return r;
}

void RectTransform::stretch_to_parent() {
    m_layout.anchor_min = glm::vec2(0.0f);
    m_layout.anchor_max = glm::vec2(1.0f);
    m_layout.anchored_position = glm::vec2(0.0f);
    m_layout.size_delta = glm::vec2(0.0f);
}

Rect RectTransform::screen_rect() const { return screen_rect_of(game_object()).value_or(Rect {}); }

float RectTransform::scale() const {
    Canvas* canvas = root_canvas_of(game_object());
    return canvas ? canvas->scale_factor() : 1.0f;
}

Canvas* canvas_of(const GameObject& object) {
    for (const GameObject* o = &object; o; o = o->parent())
        if (Canvas* c = o->get_component<Canvas>()) return c;
    return nullptr;
}

Canvas* root_canvas_of(const GameObject& object) {
    Canvas* root = nullptr;
    for (const GameObject* o = &object; o; o = o->parent())
        if (Canvas* c = o->get_component<Canvas>()) root = c;
    return root;
}

std::optional<Rect> screen_rect_of(const GameObject& object) {
    Canvas* root = root_canvas_of(object);
    if (!root) return std::nullopt;
    // Tested before the RectTransform, so a layout on the root canvas's own object has no effect.
    if (&root->game_object() == &object) return root->screen_rect();
    const RectTransform* rt = object.get_component<RectTransform>();
    std::optional<Rect> parent = object.parent() ? screen_rect_of(*object.parent()) : std::nullopt;
    if (!parent) return std::nullopt;
    if (!rt) return parent;
    return layout_rect(rt->layout(), *parent, root->scale_factor());
}

} // namespace engine::ui
