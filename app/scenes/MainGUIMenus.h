#pragma once
// The browser screen's menus and dialogs, added to the scene built in MainGUIScene.cpp: the
// context menu's buttons and controller, the delete dialog, the hamburger button and its side
// menu, the no-gyroscope dialog, and the synchronisation starter with its status line.

namespace engine {
class GameObject;
class Scene;
} // namespace engine

namespace app {

struct MainGUIObjects {
    engine::GameObject* canvas { nullptr };
    engine::GameObject* top_bar { nullptr };
    engine::GameObject* context_menu { nullptr };
    engine::GameObject* context_menu_controller { nullptr };
    engine::GameObject* browser { nullptr };
    engine::GameObject* url_repo { nullptr };
    engine::GameObject* swipe_gesture_controller { nullptr };
    engine::GameObject* initial_folders_controller { nullptr };
    engine::GameObject* swipe_toggle_state_controller { nullptr };
};

// Call last: the synchronisation starter's start step relies on the browser's.
void add_main_gui_menus(engine::Scene& scene, const MainGUIObjects& objects);

} // namespace app
