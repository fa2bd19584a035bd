#pragma once
// The small window of open, share and delete that opens where a project was touched, with its
// own delete confirmation. Three states: closed, open, open with the confirmation; an outside
// touch never closes it while the confirmation is shown.

#include "app/legacy_browser/menuBase.h"
#include "app/store/project_folder.h"

#include <string>

namespace app {

struct delete_dialog_params {
    std::int32_t delete_dialog_height { 0 };
    std::int32_t delete_dialog_width { 0 };
    std::int32_t delete_dialog_offset { 0 };
    std::int32_t delete_statement_height { 0 };
    std::int32_t delete_warning_height { 0 };
    std::int32_t button_width { 0 };
    std::int32_t button_height { 0 };
    std::string delete_statement;
    std::string delete_warning;
    std::int32_t x { 0 };
    std::int32_t y { 0 };
};

class popupContextMenu : public menuBase {
public:
    // Texture resources "non-selected-button", "selected-button" and "pressed-button" come from
    // the current engine.
    popupContextMenu();

    void set_menu_position(float x, float y);
    void set_project_folder(project_folder folder);
    void set_open_project_delegate(Action act) { open_folder = std::move(act); }
    void set_share_project_delegate(Action act) { share_project = std::move(act); }
    void set_delete_project_delegate(Action act) { delete_project = std::move(act); }
    void set_active(bool flag) override;
    void deactivate();
    bool check_if_touch_is_outside_menu(float x, float y) override;
    void configure_gui_style() override;
    void configure_dimensions(std::int32_t screen_width, std::int32_t screen_height) override;
    void load_strings() override;
    void draw() override;

    // ---- For the screen and tests -------------------------------------------------------
    bool delete_dialogue_shown() const { return delete_dialogue; }
    std::int32_t get_popup_button_height() const { return popup_button_height; }
    const delete_dialog_params& get_delete_params() const { return delete_params; }
    int font_size() const { return menu_style.font_size; }

private:
    void configure_delete_params();
    void draw_menu();
    void draw_delete_dialog();

    std::string share, open, delete_, yes, no;
    Action open_folder, share_project, delete_project;
    bool delete_dialogue { false };
    std::int32_t popup_button_height { 0 };
    std::int32_t screen_height { 0 };
    std::int32_t screen_width { 0 };
    engine::ui::FontStyle montserrat_reg { engine::ui::FontStyle::Regular };
    engine::ui::FontStyle montserrat_lite { engine::ui::FontStyle::Light };
    delete_dialog_params delete_params;
    project_folder current_project;
    engine::gui::GuiStyle delete_window_style, delete_no_style, border_style, delete_yes_style;
};

} // namespace app
