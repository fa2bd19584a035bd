#pragma once
// The category controller: owns the current category, remembers it under "MenuState", shows its
// heading, and activates it (the browser lists its projects, the toggle bar marks its dot). One
// per browser screen; its start step fills the list, so the scene creates it after the toggle
// bar and the swipe recogniser, whose start steps it relies on.

#include "app/browser/menu_state.h"
#include "app/store/project_folder.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

#include <optional>

namespace app {

class MainGUI;

class InitialFoldersController : public engine::Component {
public:
    // ---- Scene objects (set by the scene) -------------------------------------------------
    engine::Weak<engine::GameObject> Main_GUI_object;
    engine::Weak<engine::GameObject> initialFolders;  // hidden whenever a category is activated
    engine::Weak<engine::GameObject> url_repo;
    engine::Weak<engine::GameObject> back_button;
    engine::Weak<engine::GameObject> swipe_toggle_state_controller;
    engine::Weak<engine::GameObject> swipe_gesture_controller;
    engine::Weak<engine::GameObject> featured_heading;
    engine::Weak<engine::GameObject> users_heading;
    engine::Weak<engine::GameObject> shared_heading;

    // ---- Activation -----------------------------------------------------------------------
    void activate_menu(menu_state state);
    void onSamples() { activate_menu(menu_state::SAMPLES_PROJECTS); }
    void onUserProjects() { activate_menu(menu_state::USER_PROJECTS); }
    void onSharedWithMe() { activate_menu(menu_state::SHARED_PROJECTS); }
    void save_menu_state(menu_state state);
    // The stored category when it is reachable, otherwise the samples (made current).
    menu_state load_menu_state();
    void set_current_state(menu_state state);
    void turn_heading_on(menu_state state);
    void activate_projects(project_type type);
    // After the shared sync: reloads the screen when the category is gone, else rebuilds the
    // dots and the side headings.
    void update_gui();
    // Back to the samples.
    void init_folders();

    // ---- Headings -------------------------------------------------------------------------
    engine::GameObject* get_heading(menu_state state) const;
    engine::GameObject* get_heading_to_the_right();
    engine::GameObject* get_heading_to_the_left();
    menu_state get_menu_state() const { return current_menu_state; }
    engine::GameObject* get_current_heading() const { return current_heading.get(); }
    void set_current_heading(engine::GameObject* heading) { current_heading.reset(heading); }
    // The heading's x becomes its own width: just beyond the right edge.
    static void set_heading_off_screen(engine::GameObject& heading);

    static project_type project_type_of(menu_state state);

protected:
    void start() override;

private:
    MainGUI* browser() const;
    // The heading of the reachable category `offset` places from the current one, placed
    // off screen and shown; nullptr at the ends.
    engine::GameObject* neighbour_heading(int offset);

    engine::Weak<engine::GameObject> current_heading;
    menu_state current_menu_state { menu_state::SAMPLES_PROJECTS };
};

} // namespace app
