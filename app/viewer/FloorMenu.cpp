/*
 * Turns the floating menu panel to the quarter the camera faces and passes its button presses on
 * to makeSkyBox, which holds the view index, the slide show and the VR mode. update() starts
 * rotate_menu() whenever rotate_finished is set, and the task sets the flag again when it ends, so
 * one turn at a time is under way. Leaving goes through VRConfig, which switches stereo off before
 * the browser scene is loaded.
 */
#include "app/viewer/FloorMenu.h"

#include "app/shell/Lang.h"
#include "app/viewer/VRConfig.h"
#include "app/viewer/makeSkyBox.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/Text.h"

namespace app {

// The quarters are centred on 0, 90, 180 and 270, and a boundary belongs to the higher one: 100
// gives 90, 45 gives 90, and 330 wraps round to 0.
float floor_menu_yaw(float y) {
    if (y < 45.0f) return 0.0f;
    if (y < 135.0f) return 90.0f;
    if (y < 225.0f) return 180.0f;
    if (y < 315.0f) return 270.0f;
    return 0.0f;
}

// Pitch wraps at 360, so a small tilt to one side of level reads as, say, 350 and does not hold,
// while 30 does.
bool floor_menu_holds(float pitch) { return pitch >= 20.0f && pitch <= 340.0f; }

namespace {
// The label of a panel button: the Text on it or under it.
engine::ui::Text* label_of(engine::ui::Button* button) {
    return button ? button->game_object().get_component_in_children<engine::ui::Text>(true) : nullptr;
}
} // namespace

void FloorMenu::start() {
    engine::Scene& s = scene();
    floor_menu.reset(s.find_any("Floor_Canvas"));
    if (!makeSkyBox::get_vr_mode()) {
        if (engine::GameObject* panel = floor_menu.get()) panel->set_active(false);
    }
    toggle.reset(s.find_any("ToggleMenu"));
    if (engine::GameObject* t = toggle.get()) t->set_active(false);
    main_camera.reset(s.find_any("Main Camera"));
    // The labels are looked up for VR mode alone; outside it the panel and its toggle have just
    // been hidden.
    if (!makeSkyBox::get_vr_mode()) return;
    Lang lang;
    engine::GameObject* panel = floor_menu.get();
    const std::vector<engine::ui::Button*> buttons =
        panel ? panel->get_components_in_children<engine::ui::Button>(true) : std::vector<engine::ui::Button*> {};
    // Keys are matched to buttons by position, so this order must follow the order in which the
    // panel's buttons are found.
    const char* keys[] = { "next", "back", "slide_show_off", "hide_menu", "exit" };
    for (std::size_t i = 0; i < buttons.size() && i < std::size(keys); ++i)
        if (engine::ui::Text* t = label_of(buttons[i])) t->set_text(lang.getString(keys[i]));
    slide_show_off_string = lang.getString("slide_show_off");
    slide_show_on_string = lang.getString("slide_show_on");
    configure_next_back_buttons();
}

void FloorMenu::update() {
    if (!rotate_finished) return;
    rotate_finished = false;
    start_task(rotate_menu());
}

engine::Task FloorMenu::rotate_menu() {
    engine::GameObject* panel = floor_menu.get();
    engine::GameObject* camera = main_camera.get();
    if (!panel || !camera) {
        // The flag must be set on every way out; otherwise update() would never start another
        // turn. The early exits skip the pause, so the check is repeated without the one-second
        // wait.
        rotate_finished = true;
        co_return;
    }
    // Angles in the frame the panel and the camera share (the viewer's container), which is
    // the world of the panoramas.
    const glm::vec3 p = panel->transform().local_euler_angles();
    const glm::vec3 c = camera->transform().local_euler_angles();
    if (floor_menu_holds(c.x)) {
        rotate_finished = true;
        co_return;
    }
    const glm::vec3 turned { p.x, floor_menu_yaw(c.y), p.z };
    turn_about_eye(*panel, turned);
    if (engine::GameObject* t = toggle_button.get()) turn_about_eye(*t, turned);
    co_await engine::wait_seconds(turn_pause_seconds);
    rotate_finished = true;
}

// The panel floats at a fixed place relative to its own facing: it turns about the eye.
void FloorMenu::turn_about_eye(engine::GameObject& object, glm::vec3 euler) {
    engine::Transform& t = object.transform();
    // The offset is the position as seen from the object's own facing, so it must be taken before
    // the rotation changes. At yaw 0 and position (0, -1, 2), a turn to 90 gives (2, -1, 0): same
    // height and distance.
    const glm::vec3 offset = glm::inverse(t.local_rotation()) * t.local_position();
    t.set_local_euler_angles(euler);
    t.set_local_position(t.local_rotation() * offset);
}

void FloorMenu::onNext() {
    if (!makeSkyBox::get_is_slide_show()) makeSkyBox::increment_index();
}

void FloorMenu::onBack() {
    if (!makeSkyBox::get_is_slide_show()) makeSkyBox::decrement_index();
}

void FloorMenu::onSlideShow() {
    makeSkyBox::set_is_slide_show(!makeSkyBox::get_is_slide_show());
    engine::GameObject* holder = scene().find_any("SlideShow");
    engine::ui::Text* label = holder ? holder->get_component_in_children<engine::ui::Text>(true) : nullptr;
    if (label) label->set_text(makeSkyBox::get_is_slide_show() ? slide_show_on_string : slide_show_off_string);
}

void FloorMenu::onHideMenu() {
    if (engine::GameObject* panel = floor_menu.get()) panel->set_active(false);
    if (engine::GameObject* t = toggle.get()) t->set_active(true);
}

void FloorMenu::onOpenMenu() {
    if (engine::GameObject* panel = floor_menu.get()) panel->set_active(true);
    if (engine::GameObject* t = toggle.get()) t->set_active(false);
}

void FloorMenu::onExit() {
    // The scene loads some frames after the press, so a second press in between must not start a
    // second exit.
    if (m_leaving) return;
    m_leaving = true;
    start_task(VRConfig::set_vr_device(false, [this] { load_new_gui(); }));
}

void FloorMenu::load_new_gui() { engine().scenes().load("MainGUI"); }

void FloorMenu::onToggleVr() { makeSkyBox::toggle_vr_mode(); }

void FloorMenu::onToggleDistortion() { engine::log_line("Toggle Distortion"); }

// The count comes from the folders makeSkyBox lists when it is enabled, so this has to run after
// that.
void FloorMenu::configure_next_back_buttons() {
    if (makeSkyBox::get_number_of_views() > 1) return;
    for (auto* b : { next_button.get(), back_button.get(), slide_show_button.get() })
        if (b) b->set_interactable(false);
}

} // namespace app
