#pragma once
// The browser's side menu, opened from the hamburger button: sign in or out, VR mode on or off
// (refused with the no-gyroscope dialog on a device without one), enter a share code. A touch
// outside the panel closes it. Its sign-in caption is its only record of the signed-in state.

#include "app/net/AuthenticationManager.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

#include <memory>
#include <string>

namespace engine::ui {
class Text;
}

namespace app {

class MainGUI;

class HamburgerMenuController : public engine::Component {
public:
    // ---- Scene objects (set by the scene) -------------------------------------------------
    engine::Weak<engine::GameObject> Hamburger_Menu;
    engine::Weak<engine::ui::Text> sign_in_text;
    engine::Weak<engine::ui::Text> vr_mode_text;
    engine::Weak<engine::ui::Text> enter_code_text;
    engine::Weak<engine::GameObject> MainGUI_object;
    engine::Weak<engine::GameObject> url_repo;
    engine::Weak<engine::GameObject> swipe_toggle_state_controller;
    engine::Weak<engine::GameObject> NoGyroScopeDialog;
    // The synchronisation starter, whose user stream a sign-out stops.
    engine::Weak<engine::GameObject> sync_controller;

    std::string sign_in_string, sign_out_string;
    std::string vr_mode_on_string, vr_mode_off_string;
    std::string enter_code_string;

    void on_hamburger_menu();
    void on_sign_in_or_out();
    void sign_in();
    void sign_out();
    void on_vr_button();
    void onEnterCode();
    void on_back_button();
    void update_projects();
    MainGUI* get_new_gui_script() const;

protected:
    void start() override;
    void update() override;

private:
    std::unique_ptr<AuthenticationManager> auth;
    std::uint64_t m_opened_frame { 0 };
};

} // namespace app
