/*
 * Asks for confirmation before a project is deleted, and keeps the browser underneath locked
 * meanwhile. A caller first gives the thumbnail, which fills in the folder and the heading, and
 * then turns the dialog on, which disables the context menu and locks the swipe controller. Both
 * answers release these two locks; yes also starts the deletion and destroys the thumbnail's
 * objects. update() releases them as well when the thumbnail disappears first.
 */
#include "app/browser/DeleteDialogController.h"

#include "app/browser/ContextMenuController.h"
#include "app/browser/SwipeGestureController.h"
#include "app/browser/SyncProjectController.h"
#include "app/browser/Thumbnail.h"
#include "engine/core/Log.h"
#include "engine/ui/Text.h"

namespace app {

// Looks up the two controllers once and keeps them weakly, so the later lock and unlock calls skip
// one that has been destroyed.
void DeleteDialogController::start() {
    language_manager.emplace();
    load_strings();
    if (engine::GameObject* o = swipe_gesture_controller.get()) swipe_controller.reset(o->get_component<SwipeGestureController>());
    if (engine::GameObject* o = context_menu_controller_obj.get())
        context_menu_controller.reset(o->get_component<ContextMenuController>());
}

// Creates the Lang itself when needed, so it also works before start(). heading_string is only the
// first part of the heading; set_thumbnail() adds the project name and the question mark, so the
// strings must be loaded before it runs.
void DeleteDialogController::load_strings() {
    if (!language_manager) language_manager.emplace();
    heading_string = language_manager->getString("perm_delete");
    if (engine::ui::Text* t = warning_text.get()) t->set_text(language_manager->getString("delete_warning"));
    if (engine::ui::Text* t = yes_text.get()) t->set_text(language_manager->getString("yes"));
    if (engine::ui::Text* t = no_text.get()) t->set_text(language_manager->getString("no"));
}

void DeleteDialogController::set_thumbnail(engine::GameObject* object) {
    thumbnail.reset(object);
    // The project info is kept as a copy, so the folder stays usable apart from the thumbnail's
    // lifetime.
    if (Thumbnail* t = object ? object->get_component<Thumbnail>() : nullptr) current_folder = t->get_project_info();
    if (engine::ui::Text* heading = heading_text.get()) heading->set_text(heading_string + " " + current_folder.project_name + "?");
}

SwipeGestureController* DeleteDialogController::swipe() const { return swipe_controller.get(); }

bool DeleteDialogController::is_shown() const {
    const engine::GameObject* dialog = delete_dialog.get();
    return dialog && dialog->active_self();
}

void DeleteDialogController::turn_dialog_on() {
    if (engine::GameObject* menu = context_menu.get()) menu->set_active(false);
    if (ContextMenuController* c = context_menu_controller.get()) c->disable_menu();
    if (SwipeGestureController* s = swipe()) s->lock_update();
    if (engine::GameObject* dialog = delete_dialog.get()) dialog->set_active(true);
}

void DeleteDialogController::close() {
    if (engine::GameObject* dialog = delete_dialog.get()) dialog->set_active(false);
    // unlock_update() is a task, so it has to be started rather than just called, and it is
    // started on the swipe controller itself.
    if (SwipeGestureController* s = swipe()) s->start_task(s->unlock_update());
    if (ContextMenuController* c = context_menu_controller.get()) c->enable_menu();
}

// Hides the dialog, requests the deletion, removes the thumbnail and then releases the locks. The
// steps of close() are repeated here so that the removal happens between hiding and unlocking.
void DeleteDialogController::on_yes() {
    engine::GameObject* object = thumbnail.get();
    if (!object) {
        // Its thumbnail went with a rebuild: there is no project on screen to delete.
        close();
        return;
    }
    if (engine::GameObject* dialog = delete_dialog.get()) dialog->set_active(false);
    if (engine::GameObject* s = sync_controller.get())
        if (auto* sync = s->get_component<SyncProjectController>()) sync->delete_project(current_folder);
    // The thumbnail leaves the list at once; the deletion runs on.
    if (engine::GameObject* root = object->parent()) {
        // The thumbnail's siblings under the same parent go with it, and then the parent, so no
        // empty container stays in the list.
        for (engine::GameObject* child : root->children()) child->destroy();
        root->destroy();
    } else {
        object->destroy();
    }
    thumbnail.reset(nullptr);
    if (SwipeGestureController* s = swipe()) s->start_task(s->unlock_update());
    if (ContextMenuController* c = context_menu_controller.get()) c->enable_menu();
}

void DeleteDialogController::on_no() { close(); }

void DeleteDialogController::update() {
    // Testing is_shown() first keeps a hidden dialog, which normally has no thumbnail, from
    // releasing locks it does not hold.
    if (is_shown() && !thumbnail) {
        engine::log_line("The project to delete left the list; the delete dialog closes");
        close();
    }
}

} // namespace app
