/*
 * Turns the list of reachable categories into a row of dots centred on the bar. A rebuild destroys
 * the old dots, makes one record per category, sorts and places the records, and only then copies
 * the template for each, because a copy takes its x position and its marked look from its record
 * at that moment. The records keep weak handles to the copies, which hang under swipe_toggle_bar.
 */
#include "app/browser/SwipeToggleStateController.h"

#include "app/browser/MainGUI.h"
#include "app/browser/RectX.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>

namespace app {

int swipe_toggle::CompareTo(const swipe_toggle* other) const {
    if (!other) return 1;
    return static_cast<int>(m_state) - static_cast<int>(other->m_state);
}

void SwipeToggleStateController::configure_toggle_bar(menu_state current_state) {
    delete_toggle_bar();
    // The browser is looked up again on each rebuild. Without it the state list is empty, so the
    // bar ends up with no dots and a strip of zero width.
    new_gui_script = MainGUI_object ? MainGUI_object->get_component<MainGUI>() : nullptr;
    states = new_gui_script ? new_gui_script->get_active_menu_states() : std::vector<menu_state> {};
    for (menu_state state : states) {
        swipe_toggle toggle(state);
        toggle.set_active(state == current_state);
        toggle_list.push_back(std::move(toggle));
    }
    configure_toggle_positions();
    for (swipe_toggle& toggle : toggle_list) instantiate_toggle_template(toggle);
}

void SwipeToggleStateController::delete_toggle_bar() {
    // A record has no handle when the template or the bar was missing at build time, hence the
    // null check. The list is cleared after the loop because it holds the handles needed to
    // destroy the dots.
    for (swipe_toggle& toggle : toggle_list)
        if (engine::GameObject* handle = toggle.get_handle()) handle->destroy();
    toggle_list.clear();
}

void SwipeToggleStateController::configure_toggle_positions() {
    std::stable_sort(toggle_list.begin(), toggle_list.end(),
                     [](const swipe_toggle& a, const swipe_toggle& b) { return a.CompareTo(&b) < 0; });
    const float w = toggle_template ? rect_x::width_of(*toggle_template) : 0.0f;
    const float n = static_cast<float>(toggle_list.size());
    // Three dots 40 wide give start = -60 and centres at -40, 0 and 40. A left cap 20 wide is then
    // centred at -60 - 10 = -70, and the right cap mirrors it at 70.
    const float start = w * n * -0.5f;
    for (std::size_t i = 0; i < toggle_list.size(); ++i)
        toggle_list[i].set_position({ start + w * 0.5f + w * static_cast<float>(i), 0.0f, 0.0f });
    const float cap_x = start - (left_semi_circle ? rect_x::width_of(*left_semi_circle) : 0.0f) * 0.5f;
    if (left_semi_circle) rect_x::set_x_position(*left_semi_circle, cap_x);
    if (right_semi_circle) rect_x::set_x_position(*right_semi_circle, -cap_x);
    if (bar_strip)
        if (auto* rect = bar_strip->get_component<engine::ui::RectTransform>())
            rect->set_size_delta({ w * n, rect->size_delta().y });
}

void SwipeToggleStateController::instantiate_toggle_template(swipe_toggle& toggle) {
    if (!toggle_template || !swipe_toggle_bar) return;
    engine::GameObject& copy = scene().instantiate(*toggle_template, swipe_toggle_bar.get());
    copy.set_active(true);
    copy.transform().set_local_scale({ 1.0f, 1.0f, 1.0f });
    toggle.set_handle(&copy);
    if (toggle.is_active()) {
        // A picture when the scene gives one; a dot drawn as a glyph takes the marked colour.
        if (auto* image = copy.get_component<engine::ui::Image>(); image && toggle_selected) image->set_sprite(toggle_selected);
        else if (auto* graphic = copy.get_component_in_children<engine::ui::Graphic>()) graphic->set_color(toggle_selected_color);
    }
    auto* rect = copy.get_component<engine::ui::RectTransform>();
    const auto* bar = swipe_toggle_bar->get_component<engine::ui::RectTransform>();
    if (!rect) return;
    // Dividing by the scale brings the on-screen height back to layout units, and the lower bound
    // keeps a zero scale from dividing by zero. A bar 120 high on screen at scale 2 counts as 60,
    // so the dot sits 30 above the template's own y.
    const float bar_height = bar ? bar->screen_rect().height() / std::max(bar->scale(), 1e-6f) : 0.0f;
    rect->set_anchored_position({ toggle.get_position().x, rect->anchored_position().y + bar_height * 0.5f });
}

void SwipeToggleStateController::set_current_toggle_active(menu_state state) {
    for (swipe_toggle& toggle : toggle_list) toggle.set_active(toggle.get_state() == state);
}

} // namespace app
