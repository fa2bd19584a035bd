#pragma once
// The toggle bar below the category heading: one dot per reachable category, the current one
// marked, a rounded cap at each end. Rebuilt from scratch whenever the category controller sets
// a category or re-checks the reachable ones. One per browser screen; the scene sets its fields.

#include "app/browser/menu_state.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"

#include <glm/vec3.hpp>

#include <optional>
#include <vector>

namespace app {

class MainGUI;

// One dot of the bar.
class swipe_toggle {
public:
    explicit swipe_toggle(menu_state state) : m_state(state) {}

    menu_state get_state() const { return m_state; }
    void set_state(menu_state state) { m_state = state; }
    glm::vec3 get_position() const { return m_position; }
    void set_position(glm::vec3 position) { m_position = position; }
    bool is_active() const { return m_active; }
    void set_active(bool active) { m_active = active; }
    engine::GameObject* get_handle() const { return m_handle.get(); }
    void set_handle(engine::GameObject* handle) { m_handle.reset(handle); }
    // Against no record: 1 (sorts after). Otherwise the states' numeric difference.
    int CompareTo(const swipe_toggle* other) const;

private:
    menu_state m_state;
    glm::vec3 m_position { 0.0f };
    bool m_active { false };
    engine::Weak<engine::GameObject> m_handle;
};

class SwipeToggleStateController : public engine::Component {
public:
    // ---- Scene objects (set by the scene) -------------------------------------------------
    engine::Weak<engine::GameObject> MainGUI_object;
    engine::Weak<engine::GameObject> toggle_template;  // its rect's width is the dots' spacing
    engine::Weak<engine::GameObject> left_semi_circle;
    engine::Weak<engine::GameObject> right_semi_circle;
    engine::Weak<engine::GameObject> swipe_toggle_bar;  // the dots' parent; its height places them
    engine::Weak<engine::GameObject> bar_strip;  // optional: the bar between the caps, made as wide as the dots
    std::optional<engine::ui::Sprite> toggle_normal;
    std::optional<engine::ui::Sprite> toggle_selected;
    // The marked dot's colour where there is no picture for it (a dot drawn as a glyph).
    engine::ui::Color toggle_selected_color { engine::ui::kWhite };

    void configure_toggle_bar(menu_state current_state);
    void delete_toggle_bar();
    void configure_toggle_positions();
    void instantiate_toggle_template(swipe_toggle& toggle);
    // Marks the record of `state` active and the others not; changes no picture.
    void set_current_toggle_active(menu_state state);

    const std::vector<swipe_toggle>& get_toggle_list() const { return toggle_list; }

private:
    std::vector<menu_state> states;
    MainGUI* new_gui_script { nullptr };
    std::vector<swipe_toggle> toggle_list;
};

} // namespace app
