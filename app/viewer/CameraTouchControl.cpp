#include "app/viewer/CameraTouchControl.h"

#include "app/shell/Lang.h"
#include "app/viewer/FaceSlots.h"
#include "app/viewer/makeSkyBox.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/ui/EventSystem.h"
#include "engine/vr/VrLayer.h"

#include <cmath>

namespace app {

namespace {
constexpr const char* controls_key = "Panoramic_Controls";
constexpr glm::vec3 world_up { 0.0f, 1.0f, 0.0f };
} // namespace

void CameraTouchControl::start() {
    if (makeSkyBox::get_vr_mode()) {
        lock_update = true;
        return;
    }
    Lang lang;
    headtracking_on = "  " + lang.getString("head_tracking");
    headtracking_off = "  " + lang.getString("touch_controls");
    if (engine::GameObject* button = toggle_button.get()) button->set_active(true);
    engine::Preferences& prefs = engine().prefs();
    if (prefs.has_key(controls_key)) {
        const std::string stored = prefs.get_string(controls_key);
        if (stored == "Touch") {
            head_tracking = false;
            set_label(headtracking_on);
        } else if (stored == "Head_Tracking") {
            head_tracking = true;
            set_label(headtracking_off);
        }
    } else {
        store_controls("Touch");
    }
    if (!head_tracking) init_panoramic_camera();
}

void CameraTouchControl::update() {
    if (lock_update) return;
    if (head_tracking) head_tracking_control();
    if (!lock_touch_controls) touch_controls();
}

void CameraTouchControl::onClick() {
    if (makeSkyBox::get_vr_mode()) return;
    if (head_tracking) init_panoramic_camera();
    else turn_on_head_tracking();
}

void CameraTouchControl::init_panoramic_camera() {
    if (engine::GameObject* parent = container.get()) game_object().set_parent(parent, true);
    transform().set_euler_angles({ 0.0f, 0.0f, camera_start_roll });
    lock_touch_controls = false;
    head_tracking = false;
    set_label(headtracking_on);
    store_controls("Touch");
}

void CameraTouchControl::turn_on_head_tracking() {
    const engine::Input* input = engine().service<engine::Input>();
    if (!input || !input->gyro_available()) {
        if (engine::GameObject* dialog = noGyroScopeDialog.get()) dialog->set_active(true);
        return;
    }
    lock_touch_controls = true;
    head_tracking = true;
    set_label(headtracking_off);
    store_controls("Head_Tracking");
}

// The pose is read in the panoramas' upright frame (the start rotation), as in the headset
// view, so that a phone held level shows the panorama upright; the container's turn stays.
void CameraTouchControl::head_tracking_control() {
    const engine::vr::VrLayer& layer = engine::vr::VrLayer::of(engine());
    transform().set_local_position(layer.centre_eye_position());
    transform().set_local_rotation(engine::euler_to_quat({ 0.0f, 0.0f, camera_start_roll }) * layer.centre_eye_rotation());
}

void CameraTouchControl::touch_controls() {
    const engine::Input* input = engine().service<engine::Input>();
    // Two fingers pinch to zoom; only the first touch ever turns the view.
    if (!input || input->touch_count() != 1) return;
    const engine::Touch& touch = input->touch(0);
    if (touch.phase != engine::TouchPhase::Moved || touch_on_ui()) return;
    apply_drag(touch.delta_position);
}

// The panoramas stand upright for the camera's start rotation: their vertical is that
// camera's up, which is where the turning axis and the poles are. A drag moves the picture with
// the finger: sideways turns the container about that vertical, up and down tilts the camera
// about its own horizontal axis, tried first on the scratch transform and refused when the
// camera would pass straight up or down (its up would leave the panorama's upper half).
void CameraTouchControl::apply_drag(glm::vec2 delta) {
    const glm::vec3 vertical = engine::euler_to_quat({ 0.0f, 0.0f, camera_start_roll }) * world_up;
    if (engine::GameObject* parent = container.get())
        parent->transform().rotate(vertical, -delta.x * degrees_per_pixel, engine::Space::World);
    const float tilt = delta.y * degrees_per_pixel;
    engine::GameObject* scratch = dummyTransform.get();
    if (!scratch || tilt == 0.0f) return;
    engine::Transform& trial = scratch->transform();
    trial.set_rotation(transform().rotation());
    trial.set_position(transform().position());
    trial.set_local_scale(transform().local_scale());
    trial.rotate({ 1.0f, 0.0f, 0.0f }, tilt, engine::Space::Self);
    if (glm::dot(trial.up(), vertical) <= upright_margin) return;
    transform().rotate({ 1.0f, 0.0f, 0.0f }, tilt, engine::Space::Self);
}

bool CameraTouchControl::touch_on_ui() const {
    const auto* events = engine().service<engine::ui::EventSystem>();
    return events && events->pressed_object();
}

void CameraTouchControl::set_label(const std::string& text) {
    if (engine::ui::Text* label = headtracking_text.get()) label->set_text(text);
}

void CameraTouchControl::store_controls(const char* value) {
    engine::Preferences& prefs = engine().prefs();
    prefs.set_string(controls_key, value);
    prefs.save();
}

// ---- NoGyroScopeController ------------------------------------------------------------------
void NoGyroScopeController::start() {
    Lang lang;
    if (engine::ui::Text* t = ok_text.get()) t->set_text(lang.getString("ok"));
    if (engine::ui::Text* t = gyro_warning_text.get()) t->set_text(lang.getString("gyro_warning"));
}

void NoGyroScopeController::on_ok() {
    if (engine::GameObject* dialog = NoGyroScopeDialog.get()) dialog->set_active(false);
}

} // namespace app
