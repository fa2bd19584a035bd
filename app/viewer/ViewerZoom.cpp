/*
 * Turns wheel steps and two-finger movement into a new field of view on the camera beside it. Both
 * ways end in set_fov(), which keeps the limits.
 */
#include "app/viewer/ViewerZoom.h"

#include "app/viewer/makeSkyBox.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/gfx/Camera.h"
#include "engine/input/Input.h"

#include <algorithm>

namespace app {

void ViewerZoom::start() { set_fov(start_fov); }

void ViewerZoom::update() {
    if (makeSkyBox::get_vr_mode()) return;
    const engine::Input* input = engine().service<engine::Input>();
    if (!input) return;
    if (input->wheel_delta() != 0.0f) zoom_by_wheel(input->wheel_delta());
    if (input->touch_count() < 2) return;
    const engine::Touch& a = input->touch(0);
    const engine::Touch& b = input->touch(1);
    // A finger that has just landed has no earlier position to measure from.
    if (a.phase == engine::TouchPhase::Began || b.phase == engine::TouchPhase::Began) return;
    const float after = glm::length(a.position - b.position);
    // Taking each finger's movement off its position gives the distance one frame ago.
    const float before = glm::length((a.position - a.delta_position) - (b.position - b.delta_position));
    zoom_by_pinch(before, after);
}

float ViewerZoom::zoom_by_wheel(float steps) {
    const auto* camera = game_object().get_component<engine::gfx::Camera>();
    return camera ? set_fov(camera->field_of_view - steps * degrees_per_wheel_step) : 0.0f;
}

float ViewerZoom::zoom_by_pinch(float before, float after) {
    const auto* camera = game_object().get_component<engine::gfx::Camera>();
    if (!camera) return 0.0f;
    // A zero distance gives no usable ratio, so the view is left alone. Otherwise, at 60 degrees,
    // fingers going from 100 to 150 pixels apart give 60 * 100 / 150 = 40.
    if (before <= 0.0f || after <= 0.0f) return camera->field_of_view;
    // Fingers moving apart bring the picture closer: the view narrows by their ratio.
    return set_fov(camera->field_of_view * before / after);
}

float ViewerZoom::set_fov(float fov) {
    auto* camera = game_object().get_component<engine::gfx::Camera>();
    // Without a camera the result is 0, which is outside the permitted range.
    if (!camera) return 0.0f;
    camera->field_of_view = std::clamp(fov, min_fov, max_fov);
    return camera->field_of_view;
}

} // namespace app
