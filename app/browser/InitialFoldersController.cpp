/*
 * Keeps the current category, its heading, the toggle bar, the swipe headings and the stored
 * preference in step. A change runs through save_menu_state(), which applies the state and writes
 * it to the preferences, and then activate_projects(), which has the browser build the thumbnails.
 * The browser's list of active menu states decides which categories can be restored and which
 * headings lie beside the current one. The numeric value of menu_state is what gets stored, so
 * renumbering the enum would change the meaning of saved preferences.
 */
#include "app/browser/InitialFoldersController.h"

#include "app/browser/MainGUI.h"
#include "app/browser/RectX.h"
#include "app/browser/SwipeGestureController.h"
#include "app/browser/SwipeToggleStateController.h"
#include "app/shell/AppPreferences.h"
#include "app/shell/Lang.h"
#include "engine/core/Engine.h"
#include "engine/ui/Text.h"

#include <algorithm>

namespace app {

namespace {
SwipeGestureController* swipe_of(const engine::Weak<engine::GameObject>& object) {
    return object ? object->get_component<SwipeGestureController>() : nullptr;
}
} // namespace

// Captions come first, then the stored category is restored. Saving the loaded state straight away
// replaces a stored value that is no longer reachable, and applies the default when nothing was
// stored.
void InitialFoldersController::start() {
    const Lang language_manager;
    const auto caption = [&language_manager](const engine::Weak<engine::GameObject>& heading, std::string_view key) {
        if (!heading) return;
        // The true argument widens the search to inactive children, which matters because headings
        // are hidden whenever their category is not current.
        if (auto* text = heading->get_component_in_children<engine::ui::Text>(true))
            text->set_text(" " + language_manager.getString(key));
    };
    caption(featured_heading, "sample");
    caption(users_heading, "projects");
    caption(shared_heading, "shared_with_me");
    const menu_state state = load_menu_state();
    save_menu_state(state);
    activate_projects(project_type_of(state));
}

MainGUI* InitialFoldersController::browser() const {
    return Main_GUI_object ? Main_GUI_object->get_component<MainGUI>() : nullptr;
}

project_type InitialFoldersController::project_type_of(menu_state state) {
    switch (state) {
    case menu_state::SAMPLES_PROJECTS: return project_type::SAMPLE;
    case menu_state::USER_PROJECTS: return project_type::USER;
    case menu_state::SHARED_PROJECTS: return project_type::SHARED;
    }
    // Reached only by a value outside the three enumerators, which is then treated as samples.
    return project_type::SAMPLE;
}

// ---- Activation ------------------------------------------------------------------------------

void InitialFoldersController::activate_menu(menu_state state) {
    save_menu_state(state);
    activate_projects(project_type_of(state));
}

// Applies the state before storing it. It does not list the projects; activate_projects() has to
// follow for that.
void InitialFoldersController::save_menu_state(menu_state state) {
    set_current_state(state);
    engine().prefs().set_int(prefs::MenuState, static_cast<int>(state));
    engine().prefs().save();
}

menu_state InitialFoldersController::load_menu_state() {
    engine::Preferences& store = engine().prefs();
    // With nothing stored this returns without touching the headings or the toggle bar; start()
    // applies the result through save_menu_state().
    if (!store.has_key(prefs::MenuState)) return menu_state::SAMPLES_PROJECTS;
    const int stored = store.get_int(prefs::MenuState, 0);
    std::vector<menu_state> reachable;
    if (MainGUI* gui = browser()) reachable = gui->get_active_menu_states();
    // Comparing as integers avoids turning an arbitrary stored number into a menu_state. If 7 is
    // stored and no reachable state has that value, the search fails and samples are used. The
    // same happens without a browser, because the list stays empty.
    const auto found = std::find_if(reachable.begin(), reachable.end(),
                                    [stored](menu_state s) { return static_cast<int>(s) == stored; });
    if (found != reachable.end()) {
        set_current_state(*found);
        return *found;
    }
    set_current_state(menu_state::SAMPLES_PROJECTS);
    return menu_state::SAMPLES_PROJECTS;
}

// The member is assigned first because the neighbour lookup starts from current_menu_state; the
// swipe controller refreshes its headings last, once the state and the current heading are
// settled.
void InitialFoldersController::set_current_state(menu_state state) {
    current_menu_state = state;
    turn_heading_on(state);
    if (swipe_toggle_state_controller)
        if (auto* bar = swipe_toggle_state_controller->get_component<SwipeToggleStateController>())
            bar->configure_toggle_bar(state);
    if (SwipeGestureController* swipe = swipe_of(swipe_gesture_controller)) swipe->update_headings();
}

void InitialFoldersController::turn_heading_on(menu_state state) {
    // All three are hidden, not just the previous one, since neighbour_heading() may have shown
    // others.
    for (const auto* heading : { &featured_heading, &users_heading, &shared_heading })
        if (*heading) (*heading)->set_active(false);
    engine::GameObject* current = get_heading(state);
    if (current) current->set_active(true);
    current_heading.reset(current);
}

void InitialFoldersController::activate_projects(project_type type) {
    if (MainGUI* gui = browser()) {
        // The type is set before the thumbnails are created, so that they are built for the new
        // category.
        gui->set_project_type(type);
        gui->create_project_thumbnails();
    }
    if (initialFolders) initialFolders->set_active(false);
}

// Leaves the thumbnails alone: only the toggle bar and the side headings are refreshed for a
// possibly changed set of categories.
void InitialFoldersController::update_gui() {
    MainGUI* gui = browser();
    if (!gui) return;
    const std::vector<menu_state> reachable = gui->get_active_menu_states();
    if (std::find(reachable.begin(), reachable.end(), current_menu_state) == reachable.end())
        engine().scenes().load(std::string(MainGUI::MAIN_GUI_SCENE));
    if (swipe_toggle_state_controller)
        if (auto* bar = swipe_toggle_state_controller->get_component<SwipeToggleStateController>())
            bar->configure_toggle_bar(current_menu_state);
    if (SwipeGestureController* swipe = swipe_of(swipe_gesture_controller)) swipe->update_headings();
}

// Also overwrites the stored category, so the next start opens on the samples too.
void InitialFoldersController::init_folders() {
    save_menu_state(menu_state::SAMPLES_PROJECTS);
    activate_projects(project_type::SAMPLE);
}

// ---- Headings --------------------------------------------------------------------------------

engine::GameObject* InitialFoldersController::get_heading(menu_state state) const {
    switch (state) {
    case menu_state::SAMPLES_PROJECTS: return featured_heading.get();
    case menu_state::USER_PROJECTS: return users_heading.get();
    case menu_state::SHARED_PROJECTS: return shared_heading.get();
    }
    return nullptr;
}

// Positions count within the reachable categories only, so an unreachable one is skipped. With
// three reachable and the current one at index 1, offset 1 gives index 2; from index 2 it gives 3,
// which equals the size, so the result is null.
engine::GameObject* InitialFoldersController::neighbour_heading(int offset) {
    MainGUI* gui = browser();
    if (!gui) return nullptr;
    const std::vector<menu_state> reachable = gui->get_active_menu_states();
    const auto found = std::find(reachable.begin(), reachable.end(), current_menu_state);
    // When the current category is not in the list, -1 makes the right neighbour index 0, the
    // first reachable one, and the left neighbour -2, which is none.
    const int i = found == reachable.end() ? -1 : static_cast<int>(found - reachable.begin());
    const int next = i + offset;
    if (next < 0 || next >= static_cast<int>(reachable.size())) return nullptr;
    engine::GameObject* heading = get_heading(reachable[static_cast<std::size_t>(next)]);
    if (!heading) return nullptr;
    // Placed before it is activated, so it does not appear at its old position.
    set_heading_off_screen(*heading);
    heading->set_active(true);
    return heading;
}

engine::GameObject* InitialFoldersController::get_heading_to_the_right() { return neighbour_heading(1); }

engine::GameObject* InitialFoldersController::get_heading_to_the_left() { return neighbour_heading(-1); }

void InitialFoldersController::set_heading_off_screen(engine::GameObject& heading) {
    rect_x::set_x_position(heading, rect_x::width_of(heading));
}

} // namespace app
