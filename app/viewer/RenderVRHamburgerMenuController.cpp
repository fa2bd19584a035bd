/*
 * Runs the flat view's side menu, and the viewer screen's entry and exit. The menu's buttons
 * change makeSkyBox's shared state, which its next update acts on, while update() here watches for
 * a touch outside the open panel. RenderStart sets landscape and stereo on waking in VR mode, and
 * on the back key switches stereo off before loading the browser.
 */
#include "app/viewer/RenderVRHamburgerMenuController.h"

#include "app/shell/Lang.h"
#include "app/shell/OrientationRules.h"
#include "app/viewer/VRConfig.h"
#include "app/viewer/makeSkyBox.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/ui/RectTransform.h"

#include <cstdio>

namespace app {

void RenderVRHamburgerMenuController::start() {
    if (makeSkyBox::get_vr_mode()) {
        if (engine::GameObject* panel = hamburger_menu.get()) panel->set_active(false);
        if (engine::GameObject* icon = hamburger_menu_icon.get()) icon->set_active(false);
    }
    Lang lang;
    if (auto* t = next_text.get()) t->set_text("  " + lang.getString("next"));
    if (auto* t = back_text.get()) t->set_text("  " + lang.getString("back"));
    if (auto* t = exit_text.get()) t->set_text("  " + lang.getString("exit"));
    slideshow_on = "  " + lang.getString("slide_show_on");
    slideshow_off = "  " + lang.getString("slide_show_off");
    // The slide show state is shared by the whole class and may already be on when this screen
    // opens, so the label is read from it.
    if (auto* t = slideshow_text.get()) t->set_text(makeSkyBox::get_is_slide_show() ? slideshow_on : slideshow_off);
    configure_next_back_buttons();
}

void RenderVRHamburgerMenuController::update() {
    engine::GameObject* panel = hamburger_menu.get();
    if (panel && panel->active_self()) hide_if_clicked_outside(*panel);
}

void RenderVRHamburgerMenuController::onClick() {
    engine::GameObject* panel = hamburger_menu.get();
    if (!panel) return;
    panel->set_active(true);
    const engine::Input* input = engine().service<engine::Input>();
    // Without this the finger still down on the icon, which lies outside the panel, could close
    // the panel as soon as it opened.
    m_ignore_touch = input && input->touch_count() > 0;
}

void RenderVRHamburgerMenuController::onNext() {
    // The slide show steps by itself, so manual steps are ignored while it runs.
    if (!makeSkyBox::get_is_slide_show()) makeSkyBox::increment_index();
}

void RenderVRHamburgerMenuController::onBack() {
    if (!makeSkyBox::get_is_slide_show()) makeSkyBox::decrement_index();
}

void RenderVRHamburgerMenuController::onSlideShow() {
    // The state is flipped first, so the label below reads the new value.
    makeSkyBox::set_is_slide_show(!makeSkyBox::get_is_slide_show());
    if (auto* t = slideshow_text.get()) t->set_text(makeSkyBox::get_is_slide_show() ? slideshow_on : slideshow_off);
}

void RenderVRHamburgerMenuController::onExit() { engine().scenes().load("MainGUI"); }

void RenderVRHamburgerMenuController::configure_next_back_buttons() {
    if (makeSkyBox::get_number_of_views() > 1) return;
    for (auto* b : { next_button.get(), back_button.get(), slide_show_button.get() })
        if (b) b->set_interactable(false);
}

void RenderVRHamburgerMenuController::hide_if_clicked_outside(engine::GameObject& menu) {
    const engine::Input* input = engine().service<engine::Input>();
    if (!input || input->touch_count() == 0) {
        // The mark is dropped once no finger is down, so the next touch counts. A second finger
        // added while the first stays down is still ignored.
        m_ignore_touch = false;
        return;
    }
    if (m_ignore_touch) return;
    const glm::vec2 at = input->touch(0).position;
    char line[64];
    std::snprintf(line, sizeof line, "(%.1f, %.1f)", at.x, at.y);
    engine::log_line(line);
    // When no screen rectangle can be had, the panel stays open.
    const std::optional<engine::ui::Rect> rect = engine::ui::screen_rect_of(menu);
    if (rect && !rect->contains(at)) menu.set_active(false);
}

// ---- RenderStart ----------------------------------------------------------------------------
void RenderStart::awake() {
    if (!makeSkyBox::get_vr_mode()) return;
    engine::Screen& screen = engine().screen();
    // Only the two portrait positions are forced to landscape; a phone already held sideways,
    // either way round, is left as it is.
    const engine::ScreenOrientation now = screen.device_orientation();
    if (now == engine::ScreenOrientation::Portrait || now == engine::ScreenOrientation::PortraitUpsideDown)
        screen.set_orientation(engine::ScreenOrientation::LandscapeLeft);
    start_task(VRConfig::set_vr_device(true));
}

void RenderStart::update() {
    const engine::Input* input = engine().service<engine::Input>();
    // Set on the first back press, m_leaving keeps further presses from starting another exit
    // during the frames the task waits.
    if (m_leaving || !input || !input->back_pressed()) return;
    m_leaving = true;
    start_task(VRConfig::set_vr_device(false, [this] { load_new_gui(); }));
}

void RenderStart::load_new_gui() { engine().scenes().load("MainGUI"); }

// Runs in both modes and however the screen is left, not just after the back key.
void RenderStart::on_destroy() { restore_viewer_orientation(engine().screen()); }

} // namespace app
