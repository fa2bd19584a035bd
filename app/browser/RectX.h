#pragma once
// Horizontal positions of UI objects as the category headings and the swipe use them: the local
// x of an object's rect (its anchored x, 0 being the resting place) and the rect's width, both
// in canvas units.

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace app::rect_x {

inline float x_of(const engine::GameObject& object) {
    const auto* rect = object.get_component<engine::ui::RectTransform>();
    return rect ? rect->anchored_position().x : 0.0f;
}

// Sets the local x, keeping y.
inline void set_x_position(engine::GameObject& object, float x) {
    if (auto* rect = object.get_component<engine::ui::RectTransform>())
        rect->set_anchored_position({ x, rect->anchored_position().y });
}

inline void add_delta_to_x_position(engine::GameObject& object, float delta) { set_x_position(object, x_of(object) + delta); }

// The rect's width in canvas units (its laid-out width, also for a stretched rect).
inline float width_of(const engine::GameObject& object) {
    const auto* rect = object.get_component<engine::ui::RectTransform>();
    if (!rect) return 0.0f;
    const float scale = rect->scale();
    return scale > 0.0f ? rect->screen_rect().width() / scale : rect->size_delta().x;
}

} // namespace app::rect_x
