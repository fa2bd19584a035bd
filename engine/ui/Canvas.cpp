/*
 * Works out how canvas units map to pixels and which canvas starts the scene's UI drawing. Nested
 * canvases take their scale from the root above them.
 */
#include "engine/ui/Canvas.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/UiTree.h"

#include <cmath>

namespace engine::ui {

float Canvas::scale_for(glm::vec2 screen, glm::vec2 reference, float match) {
    // An empty screen or reference would break the division or the logarithm, so it counts as
    // unscaled.
    if (reference.x <= 0.0f || reference.y <= 0.0f || screen.x <= 0.0f || screen.y <= 0.0f) return 1.0f;
    const float log_w = std::log2(screen.x / reference.x);
    const float log_h = std::log2(screen.y / reference.y);
    // For a 1080 x 960 screen, a 540 x 960 reference and match 0.5, the logs are 1 and 0, giving
    // 2^0.5, about 1.41.
    return std::exp2(log_w + (log_h - log_w) * std::clamp(match, 0.0f, 1.0f));
}

void Canvas::set_world_space(glm::vec2 size_px, float metres_per_pixel) {
    m_render_mode = RenderMode::WorldSpace;
    // Keeps the scale at 1, so the panel's layout does not depend on the window size.
    m_scale_mode = ScaleMode::ConstantPixelSize;
    m_world_size = size_px;
    m_metres_per_pixel = metres_per_pixel;
}

bool Canvas::is_root() const {
    for (const GameObject* o = game_object().parent(); o; o = o->parent())
        if (o->get_component<Canvas>()) return false;
    return true;
}

float Canvas::scale_factor() const {
    if (!is_root()) {
        for (const GameObject* o = game_object().parent(); o; o = o->parent())
            if (Canvas* c = o->get_component<Canvas>(); c && c->is_root()) return c->scale_factor();
    }
    if (m_scale_mode == ScaleMode::ConstantPixelSize) return 1.0f;
    const Screen& screen = engine().screen();
    return scale_for({ float(screen.width()), float(screen.height()) }, m_reference, m_match);
}

Rect Canvas::screen_rect() const {
    if (m_render_mode == RenderMode::WorldSpace) return { glm::vec2(0.0f), m_world_size };
    const Screen& screen = engine().screen();
    return { glm::vec2(0.0f), glm::vec2(float(screen.width()), float(screen.height())) };
}

void Canvas::on_gui() {
    if (!is_root()) return;
    // Every root gets here, but only the first active screen-space one draws, so the scene's UI is
    // drawn once. If that one is disabled, the next takes over.
    for (Canvas* c : scene().find_components<Canvas>())
        if (c->is_root() && c->is_active_and_enabled() && c->render_mode() == RenderMode::ScreenSpace) {
            if (c == this) draw_scene_ui(scene());
            return;
        }
}

} // namespace engine::ui
