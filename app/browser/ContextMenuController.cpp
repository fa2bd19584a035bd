/*
 * Drives the context menu while it is on screen and carries out its three buttons. Opening and
 * sharing load other scenes, while deleting hands the current thumbnail to the delete dialog and
 * shows it. Each frame update() hides a visible menu whose thumbnail is gone, and otherwise tests
 * the first touch against the menu's rectangle. lock_hide_menu suspends that test until a timed
 * task clears it.
 */
#include "app/browser/ContextMenuController.h"

#include "app/browser/DeleteDialogController.h"
#include "app/browser/SyncProjectController.h"
#include "app/shell/SceneNames.h"
#include "app/shell/transition_scene.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

#include <algorithm>

namespace app {

// The flags follow the field order of ContextMenuButtons: open, share, remove. A SHARED project
// can be opened and removed but not shared; NOT_A_PROJECT leaves the switch and gets all three
// false.
ContextMenuButtons buttons_for(project_type type) {
    switch (type) {
    case project_type::USER: return { true, true, true };
    case project_type::SAMPLE: return { true, false, false };
    case project_type::SHARED: return { true, false, true };
    case project_type::NOT_A_PROJECT: break;
    }
    return {};
}

// With a 1000 x 600 screen, a 200 x 300 menu and scale 1.5, the menu covers 300 x 450 pixels. A
// touch at (900, 500) exceeds both limits, 700 and 150, so the menu goes to (700, 150); a touch at
// (100, 100) is kept.
glm::vec2 context_menu_position(glm::vec2 touch, glm::vec2 screen, glm::vec2 menu_units, float scale) {
    const glm::vec2 menu = menu_units * scale;
    glm::vec2 at = touch;
    if (at.y > screen.y - menu.y) at.y = screen.y - menu.y;
    if (at.x > screen.x - menu.x) at.x = screen.x - menu.x;
    return at;
}

namespace {

// Searches only the direct children for Text and changes only the alpha, so a caption keeps its
// hue when the button is enabled again.
void set_button(engine::GameObject* object, bool on) {
    if (!object) return;
    if (auto* button = object->get_component<engine::ui::Button>()) button->set_interactable(on);
    // A button the category does not allow is greyed out: its caption and icon are dimmed.
    for (engine::GameObject* child : object->children())
        if (auto* text = child->get_component<engine::ui::Text>()) {
            engine::ui::Color c = text->color();
            c.a = on ? 1.0f : 0.3f;
            text->set_color(c);
        }
}

void caption(engine::GameObject* object, const std::string& text) {
    if (!object) return;
    if (auto* t = object->get_component_in_children<engine::ui::Text>(true)) t->set_text(text);
}

} // namespace

void ContextMenuController::start() {
    language_manager.emplace();
    caption(open_button.get(), language_manager->getString("open"));
    caption(share_button.get(), language_manager->getString("share"));
    caption(delete_button.get(), language_manager->getString("delete"));
}

void ContextMenuController::activate_buttons(project_type type) {
    set_button(open_button.get(), false);
    set_button(share_button.get(), false);
    set_button(delete_button.get(), false);
    const ContextMenuButtons allowed = buttons_for(type);
    set_button(open_button.get(), allowed.open);
    set_button(share_button.get(), allowed.share);
    set_button(delete_button.get(), allowed.remove);
}

void ContextMenuController::onOpen() {
    // The target is stored first because the scene loaded here is the transition scene, not
    // RenderVR itself.
    transition_scene::scene_name = scene_names::RenderVR;
    engine().scenes().load(scene_names::transition_scene);
}

void ContextMenuController::onShare() { engine().scenes().load(scene_names::share_with); }

void ContextMenuController::onDelete() {
    engine::GameObject* dialog_object = delete_dialog_controller.get();
    if (!sync_controller || !current_thumbnail || !dialog_object) return;
    auto* dialog = dialog_object->get_component<DeleteDialogController>();
    if (!dialog) return;
    // The thumbnail must be set before the dialog is shown, since a shown dialog without one
    // closes itself in its next update.
    dialog->set_thumbnail(current_thumbnail.get());
    dialog->turn_dialog_on();
}

void ContextMenuController::disable_hide_menu() {
    lock_hide_menu = true;
    start_task(unlock_lock_menu());
}

engine::Task ContextMenuController::unlock_lock_menu() {
    co_await engine::wait_seconds(hide_lock_seconds);
    lock_hide_menu = false;
}

// A menu whose rectangle cannot be determined counts as touched outside and closes. Closing takes
// the lock again for hide_lock_seconds.
void ContextMenuController::hide_if_clicked_outside(engine::GameObject& menu) {
    if (lock_hide_menu) return;
    engine::Input* input = engine().service<engine::Input>();
    if (!input || input->touch_count() == 0) return;
    const std::optional<engine::ui::Rect> rect = engine::ui::screen_rect_of(menu);
    if (rect && rect->contains(input->touch(0).position)) return;
    menu.set_active(false);
    disable_hide_menu();
}

void ContextMenuController::update() {
    engine::GameObject* menu = context_menu.get();
    if (!menu || !menu->active_self()) return;
    // The thumbnail that opened the menu went with a rebuild: nothing left to open or delete.
    if (!current_thumbnail) {
        menu->set_active(false);
        return;
    }
    hide_if_clicked_outside(*menu);
}

} // namespace app
