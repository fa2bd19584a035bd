#pragma once
// The delete dialog: "Permanently delete <project>?" with yes and no, over the whole browser.
// While it is shown the thumbnails ignore touches and the categories cannot be swiped; yes has
// the project deleted and its thumbnail removed at once. The thumbnail is held weakly: when a
// rebuild of the list destroys it while the dialog is up, the dialog closes as for no and
// releases the locks.

#include "app/shell/Lang.h"
#include "app/store/project_folder.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

#include <optional>
#include <string>

namespace engine::ui {
class Text;
}

namespace app {

class ContextMenuController;
class SwipeGestureController;

class DeleteDialogController : public engine::Component {
public:
    // ---- Scene objects (set by the scene) -------------------------------------------------
    engine::Weak<engine::GameObject> delete_dialog;  // the dialog's root (a ModalDialog)
    engine::Weak<engine::GameObject> sync_controller;
    engine::Weak<engine::GameObject> context_menu;
    engine::Weak<engine::GameObject> swipe_gesture_controller;
    engine::Weak<engine::GameObject> context_menu_controller_obj;
    engine::Weak<engine::ui::Text> heading_text;
    engine::Weak<engine::ui::Text> warning_text;
    engine::Weak<engine::ui::Text> yes_text;
    engine::Weak<engine::ui::Text> no_text;

    void load_strings();
    void set_thumbnail(engine::GameObject* thumbnail);
    void turn_dialog_on();
    void on_yes();
    void on_no();

    const project_folder& get_current_folder() const { return current_folder; }
    const std::string& get_heading_string() const { return heading_string; }
    bool is_shown() const;

protected:
    void start() override;
    void update() override;

private:
    SwipeGestureController* swipe() const;
    // Hides the dialog and gives the thumbnails and the swipe back.
    void close();

    std::string heading_string;
    project_folder current_folder;
    engine::Weak<engine::GameObject> thumbnail;
    std::optional<Lang> language_manager;
    engine::Weak<ContextMenuController> context_menu_controller;
    engine::Weak<SwipeGestureController> swipe_controller;
};

} // namespace app
