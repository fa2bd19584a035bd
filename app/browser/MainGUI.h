#pragma once
// The browser screen's central component: prepares the app when the browser wakes (orientation,
// services, the first run, the stored VR mode), owns the category shown and fills the scroll
// view's content with one thumbnail per project of that category, one per frame. One per
// "MainGUI" screen; the scene sets its object fields before it wakes.
//
// Index: scene objects | category | list building | reachable categories | back key

#include "app/browser/menu_state.h"
#include "app/net/IAuthenticationManager.h"
#include "app/store/IMetaDataManager.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace app {

class MainGUI : public engine::Component {
public:
    static constexpr std::string_view MAIN_GUI_SCENE = "MainGUI";

    // ---- Scene objects (set by the scene) -------------------------------------------------
    engine::Weak<engine::GameObject> thumbnail_template;  // root with "Title" and "Preview" (a Thumbnail)
    engine::Weak<engine::GameObject> Initial_Folder_Controller;
    engine::Weak<engine::GameObject> Context_Menu_Controller;
    engine::Weak<engine::GameObject> Content;  // the scroll view's content; thumbnails in creation order
    engine::Weak<engine::GameObject> url_repo;
    engine::Weak<engine::GameObject> back_button;
    engine::Weak<engine::GameObject> swipe_gesture_controller;

    // ---- Category ---------------------------------------------------------------------------
    void set_project_type(project_type type);
    project_type get_project_type() const { return m_project_type; }

    // ---- List building ----------------------------------------------------------------------
    // Full rebuild for the current category. Stops a rebuild or update still creating thumbnails
    // first, so no project shows twice and none of another category is added.
    void create_project_thumbnails();
    engine::Task create_projects(file_type data_type, project_type type);
    // Starts check_for_new_projects when idle; ignored (not queued) while a list is being built.
    void update_projects();
    engine::Task check_for_new_projects();
    void onRefresh() { create_project_thumbnails(); }
    void main_menu();
    void init_initial_folders();
    // Destroys every thumbnail (at the end of the frame) and with them their pictures.
    void delete_thumbnails();
    std::vector<project_folder> get_current_project_folders() const;
    void instantiate_thumbnail(const project_folder& folder);
    static project_folder convert_meta_node_into_folder(const MetaDataNode& meta_node, project_type type);
    // No thumbnail-creating task is running.
    bool is_update_available() const { return update_available; }

    // ---- Reachable categories ---------------------------------------------------------------
    // Samples; own projects once signed in before; shared while the shared-with file lists one.
    std::vector<menu_state> get_active_menu_states();

    // The list fills the screen (or is complete) and every thumbnail on screen shows its
    // picture; logged once per screen as "Browser shown: N pictures on screen".
    bool pictures_shown() const { return m_shown_reported; }

    // ---- Back key ---------------------------------------------------------------------------
    // Sends the app to the background (a desktop window is minimised).
    void on_back_button();

    // This screen's services, made when the component wakes.
    IMetaDataManager& get_meta_data_manager() { return *meta_data_manager; }
    IAuthenticationManager& get_auth_manager() { return *auth_manager; }

protected:
    void awake() override;
    void start() override;
    void update() override;
    void on_destroy() override;

private:
    // The creation tasks run under this key so that a rebuild can stop them without touching
    // the component's other tasks.
    void start_creation(engine::Task task);
    void stop_creation();
    // The swipe recogniser's unlock, run to its end (nothing without a recogniser).
    engine::Task unlock_swipe();
    std::optional<file_type> file_of(project_type type) const;
    // Until reported: whether the screen is full and every visible picture is in.
    void report_when_shown();
    engine::Task watch_until_shown();

    project_type m_project_type { project_type::USER };
    std::shared_ptr<IMetaDataManager> meta_data_manager;
    std::shared_ptr<IAuthenticationManager> auth_manager;
    bool update_available { true };
    bool m_shown_reported { false };
    bool m_project_type_set { false };  // a category was activated (the list exists)
    struct CreationKey {
        char unused { 0 };
    };
    std::unique_ptr<CreationKey> m_creation_key { std::make_unique<CreationKey>() };
};

} // namespace app
