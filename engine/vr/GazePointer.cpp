/*
 * Finds the world-space canvas a view ray meets, highlights the button at that point and clicks it
 * on a tap or key. Each update casts the ray from the parent camera, asks the canvas what lies
 * there, moves the highlight and reticle, and only then reads input, so a press goes to the button
 * found in the same frame. m_hovered remembers the highlighted button between frames so that its
 * highlight can be switched off later.
 */
#include "engine/vr/GazePointer.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiTree.h"

#include <cmath>

namespace engine::vr {

std::optional<GazeHit> gaze_raycast(const Scene& scene, glm::vec3 origin, glm::vec3 direction) {
    std::optional<GazeHit> best;
    for (ui::Canvas* canvas : ui::world_space_canvases(scene)) {
        const glm::mat4 to_local = glm::inverse(canvas->transform().local_to_world());
        const glm::vec3 o = glm::vec3(to_local * glm::vec4(origin, 1.0f));
        const glm::vec3 d = glm::vec3(to_local * glm::vec4(direction, 0.0f));
        if (std::abs(d.z) < 1e-6f) continue;  // along the panel
        // In canvas space the panel is the plane z = 0, so this is where the ray crosses it,
        // counted in lengths of direction.
        const float t = -o.z / d.z;
        if (t <= 0.0f) continue;  // behind the eye
        const glm::vec3 at = o + d * t;
        const glm::vec2 size_m = canvas->world_size_px() * canvas->metres_per_pixel();
        if (size_m.x <= 0.0f || size_m.y <= 0.0f) continue;
        // The canvas origin is its centre: 0.5 m to the right of it on a panel 2 m wide gives
        // 0.75.
        const glm::vec2 uv = glm::vec2(at.x, at.y) / size_m + 0.5f;
        if (uv.x < 0.0f || uv.x >= 1.0f || uv.y < 0.0f || uv.y >= 1.0f) continue;
        // Taking d back to world space undoes the canvas's scale, so the distances of different
        // canvases can be compared.
        const float distance = t * glm::length(glm::vec3(canvas->transform().local_to_world() * glm::vec4(d, 0.0f)));
        if (best && best->distance <= distance) continue;
        best = GazeHit { canvas, uv * canvas->world_size_px(), distance };
    }
    return best;
}

namespace {
// The graphic hit may be a child of the button, such as its label, so the parents are searched
// too.
ui::Button* button_at_or_above(GameObject* object) {
    for (GameObject* o = object; o; o = o->parent())
        if (ui::Button* b = o->get_component<ui::Button>(); b && b->is_active_and_enabled()) return b;
    return nullptr;
}
} // namespace

void GazePointer::update() {
    GameObject* camera = game_object().parent();
    if (!camera) return;
    const glm::vec3 origin = camera->transform().position();
    const glm::vec3 direction = camera->transform().forward();
    const std::optional<GazeHit> hit = gaze_raycast(scene(), origin, direction);
    ui::Graphic* graphic = hit ? ui::raycast_canvas(*hit->canvas, hit->point_px) : nullptr;
    hover(graphic ? button_at_or_above(&graphic->game_object()) : nullptr);
    // Slightly nearer than the panel, so the reticle sits in front of it: a hit at 2 m puts it at
    // 1.96.
    transform().set_local_position({ 0.0f, 0.0f, hit ? hit->distance * 0.98f : rest_distance });

    const Input* input = engine().service<Input>();
    if (!input) return;
    // tapped comes first so that its travel sum is updated even while a key is down.
    if (!tapped(*input) && !input->key_down("Space") && !input->key_down("Return")) return;
    if (ui::Button* button = m_hovered.get()) button->click();
}

// A touch that ends where it began is a tap; one that travelled was a look around.
bool GazePointer::tapped(const Input& input) {
    if (input.touch_count() == 0) return false;
    const Touch& touch = input.touch(0);
    // Sums the path, not the displacement: 6 pixels out and 6 back make 12, over the limit of 10.
    if (touch.phase == TouchPhase::Began) m_travel = 0.0f;
    else m_travel += glm::length(touch.delta_position);
    return touch.phase == TouchPhase::Ended && m_travel < tap_travel;
}

void GazePointer::on_disable() { hover(nullptr); }

void GazePointer::hover(ui::Button* button) {
    if (ui::Button* old = m_hovered.get(); old && old != button) old->set_highlighted(false);
    m_hovered.reset(button);
    if (button) button->set_highlighted(true);
}

} // namespace engine::vr
