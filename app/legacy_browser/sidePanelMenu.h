#pragma once
// The panel that slides in from the right edge of the immediate-mode main screen: sign in or
// out, VR mode on or off, enter a code. Its left edge moves 20 pixels per GUI pass from the
// screen's right edge until it reaches x_position.

#include "app/legacy_browser/menuBase.h"

#include <string>

namespace app {

class sidePanelMenu : public menuBase {
public:
    sidePanelMenu();

    void set_sign_in_action(Action act) { sign_in_or_out = std::move(act); }
    void set_vr_toggle_action(Action act) { on_vr_toggle = std::move(act); }
    void reset_offset() { menu_x_offset = screen_width; }
    void set_signed_in(bool flag) { are_we_signed_in = flag; }
    bool check_if_touch_is_outside_menu(float x, float y) override;
    void configure_gui_style() override;
    void configure_dimensions(std::int32_t screen_width, std::int32_t screen_height) override;
    void load_strings() override;
    void draw() override;

    // ---- For the screen and tests -------------------------------------------------------
    std::int32_t get_menu_x_offset() const { return menu_x_offset; }
    std::int32_t get_button_height() const { return button_height; }
    // Rounds a measured width up to the next multiple of 20 above it (a multiple gains 20).
    static std::int32_t rounded_width(std::int32_t measured) { return measured - measured % 20 + 20; }

private:
    std::string indent { "  " };
    std::string sign_in, sign_out, vr_on, vr_off, mode, enter_code;
    std::int32_t button_height { 0 };
    std::int32_t menu_x_offset { 0 };
    std::int32_t screen_width { 0 };
    std::int32_t screen_height { 0 };
    std::int32_t menu_offset_increment { 20 };
    std::int32_t button_count { 3 };
    Action sign_in_or_out;
    Action on_vr_toggle;
    bool are_we_signed_in { false };
    engine::gui::GuiStyle border_style;
};

} // namespace app
