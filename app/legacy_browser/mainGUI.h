#pragma once
// The immediate-mode main screen: every GUI pass it lays out a top bar with the maker's logo
// and a menu button, and below it one scrolling list of every project under its heading.
// Touching a project opens the pop-up menu (open, share, delete); the menu button slides in the
// side panel (sign in or out, VR mode, enter a code). It makes its own services when it starts,
// as the browser does (its authentication manager on the scene's URL_repo), and drops them
// with the screen; its tasks run on this component and go with it.

#include "app/legacy_browser/popupContextMenu.h"
#include "app/legacy_browser/projectListMenu.h"
#include "app/legacy_browser/sidePanelMenu.h"
#include "app/store/project_folder.h"
#include "engine/core/Component.h"
#include "engine/gui/GuiStyle.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace app {

class AuthenticationManager;
class MetaDataManager;
class ServerRequest;
class SyncManager;

enum class last_known_orientation : std::int32_t { PORTRAIT = 0, LANDSCAPE = 1 };

class GUIState {
public:
    void set_last_known_orientiation(last_known_orientation orient) { m_orientation = orient; }
    last_known_orientation get_last_known_orientation() const { return m_orientation; }

private:
    last_known_orientation m_orientation { last_known_orientation::LANDSCAPE };
};

struct buttonparams {
    std::int32_t logo_height { 0 };
    std::int32_t logo_width { 0 };
};

class mainGUI : public engine::Component {
public:
    mainGUI();
    ~mainGUI() override;

    void configure_resolution();
    void configure_gui_dimensions();
    void configure_hamburger_menu();
    void configure_popup_context_menu();
    void configure_list_menu();
    void open_project_delegate();
    void share_project_delegate();
    void delete_project_delegate();
    void sign_in_delegate();
    void turn_side_panel_off_and_then_toggle_vr();
    void toggle_vr();
    void on_file_touch_click_delegate();
    void sync_with_server_on_start_up();
    void do_after_project_sync();
    bool does_cookie_exist();

    // ---- For tests and the scene dump ----------------------------------------------------
    const buttonparams& button_params() const { return my_button_params; }
    std::int32_t get_current_width() const { return current_width; }
    std::int32_t get_current_height() const { return current_height; }
    const GUIState& get_gui_state() const { return gui_state; }
    projectListMenu* list() { return list_menu.get(); }
    popupContextMenu* popup() { return popup_context_menu.get(); }
    sidePanelMenu* side_panel() { return hamburger_menu.get(); }
    SyncManager* sync() { return file_manager.get(); }

protected:
    void awake() override;
    void start() override;
    void update() override;
    void on_gui() override;

private:
    engine::Task on_select_file();
    engine::Task on_sign_in_or_out();
    engine::Task turn_popup_context_menu_off();
    engine::Task turn_side_panel_menu_off(Action do_after);
    void configure_styles();
    void check_orientation();
    void close_menus_touched_outside();

    std::unique_ptr<AuthenticationManager> auth_manager;
    std::unique_ptr<MetaDataManager> meta_data_manager;
    std::unique_ptr<ServerRequest> server_request_manager;
    std::unique_ptr<SyncManager> file_manager;
    std::vector<project_folder> project_folders;
    glm::vec2 scrollPosition { 0.0f };
    std::unique_ptr<sidePanelMenu> hamburger_menu;
    std::unique_ptr<popupContextMenu> popup_context_menu;
    std::unique_ptr<projectListMenu> list_menu;
    GUIState gui_state;
    engine::gui::GuiStyle hamburger_menu_style, logo_style, backgroundstyle;
    std::shared_ptr<engine::gui::GuiTexture> scrollbar_texture;
    std::int32_t current_width { 0 };
    std::int32_t current_height { 0 };
    std::int32_t native_width { 0 };
    std::int32_t native_height { 0 };
    buttonparams my_button_params;
    bool m_controls_off { false };  // set by open_project_delegate for the rest of the pass
};

} // namespace app
