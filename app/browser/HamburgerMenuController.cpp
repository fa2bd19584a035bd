/*
 * Handles the side menu's buttons and closes the panel on an outside touch. start() prepares the
 * captions and the AuthenticationManager, and the caption then shown on the sign-in button decides
 * whether a press signs in or out. Signing out stops the user stream, logs out and has the browser
 * rebuild its list from the initial folders. Calls to the browser go through get_new_gui_script(),
 * which yields nothing while the browser is inactive.
 */
#include "app/browser/HamburgerMenuController.h"

#include "app/browser/MainGUI.h"
#include "app/browser/SyncProjectController.h"
#include "app/net/URL_repo.h"
#include "app/shell/Lang.h"
#include "app/shell/SceneNames.h"
#include "app/viewer/makeSkyBox.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace app {

// The sign-in and VR captions are kept as members because later presses switch between them, and
// the sign-in one is also compared with the text on screen.
void HamburgerMenuController::start() {
    Lang lang;
    sign_in_string = "  " + lang.getString("sign_in");
    sign_out_string = "  " + lang.getString("sign_out");
    vr_mode_on_string = "  " + lang.getString("vr_on") + " " + lang.getString("mode");
    vr_mode_off_string = "  " + lang.getString("vr_off") + " " + lang.getString("mode");
    if (engine::ui::Text* t = enter_code_text.get()) t->set_text("  " + lang.getString("enter_code"));
    if (engine::ui::Text* t = sign_in_text.get()) t->set_text(sign_in_string);

    // The repository is taken from the linked object, then from anywhere in the scene; if neither
    // has one, the manager is built without it.
    URL_repo* repo = nullptr;
    if (engine::GameObject* o = url_repo.get()) repo = o->get_component<URL_repo>();
    if (!repo) repo = scene().find_component<URL_repo>();
    auth = repo ? std::make_unique<AuthenticationManager>(*repo) : std::make_unique<AuthenticationManager>();
    // The token path has to be set before asking about an earlier sign-in.
    auth->set_path_to_remember_me_token(engine().data_dir().string());
    if (auth->have_we_signed_in_before())
        if (engine::ui::Text* t = sign_in_text.get()) t->set_text(sign_out_string);
    // The caption names what a press will do, not the current state: with VR mode on it offers to
    // turn it off.
    if (engine::ui::Text* t = vr_mode_text.get()) t->set_text(makeSkyBox::get_vr_mode() ? vr_mode_off_string : vr_mode_on_string);
}

void HamburgerMenuController::on_hamburger_menu() {
    if (engine::GameObject* menu = Hamburger_Menu.get()) menu->set_active(true);
    // The touch that opened the menu is still on the screen in this frame.
    m_opened_frame = engine().frame_count();
}

void HamburgerMenuController::update() {
    engine::GameObject* menu = Hamburger_Menu.get();
    // Skipping the opening frame keeps the touch on the hamburger button, which may lie outside
    // the panel, from closing the menu at once.
    if (!menu || !menu->active_self() || engine().frame_count() == m_opened_frame) return;
    engine::Input* input = engine().service<engine::Input>();
    if (!input || input->touch_count() == 0) return;
    const glm::vec2 at = input->touch(0).position;
    engine::log_line("Side menu touch at " + std::to_string(int(at.x)) + ", " + std::to_string(int(at.y)));
    const std::optional<engine::ui::Rect> rect = engine::ui::screen_rect_of(*menu);
    // A panel without a screen rectangle is treated like a touch outside and hidden.
    if (!rect || !rect->contains(at)) menu->set_active(false);
}

// Compares the caption with the exact string set by start(), including its two leading spaces. Any
// other text, or a missing Text, leads to sign_out(), so code that changes this caption must use
// sign_in_string or sign_out_string.
void HamburgerMenuController::on_sign_in_or_out() {
    const engine::ui::Text* t = sign_in_text.get();
    if (t && t->text() == sign_in_string) sign_in();
    else sign_out();
}

void HamburgerMenuController::sign_in() { engine().scenes().load(scene_names::Login); }

void HamburgerMenuController::sign_out() {
    // The user stream must not record anything for a user who has just left.
    if (engine::GameObject* o = sync_controller.get())
        if (auto* sync = o->get_component<SyncProjectController>()) sync->stop_user_stream();
    if (auth) auth->logout();
    // Restoring this caption is what makes the next press sign in again.
    if (engine::ui::Text* t = sign_in_text.get()) t->set_text(sign_in_string);
    update_projects();
    // The old user's thumbnails are removed before the initial folders are set up, so the two
    // lists do not mix.
    if (MainGUI* gui = get_new_gui_script()) {
        gui->delete_thumbnails();
        gui->init_initial_folders();
    }
}

// The gyroscope is checked before the toggle, so a refused press leaves both the mode and its
// caption unchanged.
void HamburgerMenuController::on_vr_button() {
    engine::Input* input = engine().service<engine::Input>();
    if (!input || !input->gyro_available()) {
        // The warning replaces the menu.
        if (engine::GameObject* menu = Hamburger_Menu.get()) menu->set_active(false);
        if (engine::GameObject* dialog = NoGyroScopeDialog.get()) dialog->set_active(true);
        return;
    }
    makeSkyBox::toggle_vr_mode();
    if (engine::ui::Text* t = vr_mode_text.get()) t->set_text(makeSkyBox::get_vr_mode() ? vr_mode_off_string : vr_mode_on_string);
}

void HamburgerMenuController::onEnterCode() { engine().scenes().load(scene_names::share_with_code); }

void HamburgerMenuController::on_back_button() {
    if (MainGUI* gui = get_new_gui_script()) gui->on_back_button();
}

void HamburgerMenuController::update_projects() {
    if (MainGUI* gui = get_new_gui_script()) gui->update_projects();
}

// The result can be null at any call, so callers test it each time instead of keeping it.
MainGUI* HamburgerMenuController::get_new_gui_script() const {
    engine::GameObject* o = MainGUI_object.get();
    MainGUI* gui = o ? o->get_component<MainGUI>() : nullptr;
    return gui && gui->is_active_and_enabled() ? gui : nullptr;
}

} // namespace app
