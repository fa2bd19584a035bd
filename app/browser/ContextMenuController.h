#pragma once
// The browser's context menu: opened by a thumbnail next to the finger with open, share and
// delete, the buttons the category allows enabled. A touch outside closes it, except during the
// half second after it opened (the touch that opened it) or closed. Delete goes through the
// delete dialog. The thumbnail that opened the menu is held weakly: when a rebuild of the list
// destroys it, the menu closes instead of acting on it.

#include "app/shell/Lang.h"
#include "app/store/project_folder.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

#include <optional>

#include <glm/vec2.hpp>

namespace app {

// Which of the menu's buttons a category allows.
struct ContextMenuButtons {
    bool open { false };
    bool share { false };
    bool remove { false };
    bool operator==(const ContextMenuButtons&) const = default;
};
ContextMenuButtons buttons_for(project_type type);

// Where the menu's bottom-left corner goes for a touch at `touch` (pixels from the bottom-left):
// the touch itself, moved left and down just enough that a menu of `menu_units` canvas units
// at `scale` pixels per unit stays inside the top and right edges of a `screen` sized window.
glm::vec2 context_menu_position(glm::vec2 touch, glm::vec2 screen, glm::vec2 menu_units, float scale);

class ContextMenuController : public engine::Component {
public:
    static constexpr double hide_lock_seconds = 0.5;

    // ---- Scene objects (set by the scene) -------------------------------------------------
    engine::Weak<engine::GameObject> context_menu;
    engine::Weak<engine::GameObject> open_button;
    engine::Weak<engine::GameObject> share_button;
    engine::Weak<engine::GameObject> delete_button;
    engine::Weak<engine::GameObject> delete_dialog_controller;
    engine::Weak<engine::GameObject> sync_controller;

    void activate_buttons(project_type type);
    void onOpen();
    void onShare();
    void onDelete();
    void set_current_thumbnail(engine::GameObject* thumbnail) { current_thumbnail.reset(thumbnail); }
    engine::GameObject* get_current_thumbnail() const { return current_thumbnail.get(); }
    void disable_menu() { disable_context_menu = true; }
    void enable_menu() { disable_context_menu = false; }
    bool is_menu_disabled() const { return disable_context_menu; }
    void disable_hide_menu();
    engine::Task unlock_lock_menu();
    void hide_if_clicked_outside(engine::GameObject& menu);
    bool is_hide_locked() const { return lock_hide_menu; }

protected:
    void start() override;
    void update() override;

private:
    engine::Weak<engine::GameObject> current_thumbnail;
    bool disable_context_menu { false };
    bool lock_hide_menu { false };
    std::optional<Lang> language_manager;
};

} // namespace app
