/*
 * Turns pointer events into a pressed state and click handlers, and each update() tints the target
 * graphic from the current flags.
 */
#include "engine/ui/Button.h"

#include "engine/core/GameObject.h"

namespace engine::ui {

void Button::remap(const CloneMap& map) {
    // A copied button still points at the original's graphic; the map gives the clone's
    // counterpart.
    if (Graphic* g = m_target.get()) m_target.reset(static_cast<Graphic*>(map.component(g)));
}

Graphic* Button::target_graphic() const {
    if (Graphic* g = m_target.get()) return g;
    return game_object().get_component<Graphic>();
}

void Button::click() {
    if (!m_interactable || !is_active_and_enabled()) return;
    // A handler may load another screen or destroy this button: run a copy.
    const auto listeners = m_listeners;
    for (const auto& listener : listeners) listener();
}

void Button::update() {
    Graphic* target = target_graphic();
    if (!target) return;
    // The first match wins: disabled hides pressed, and pressed hides highlighted.
    if (!m_interactable) target->set_tint(m_colors.disabled);
    else if (m_pressed) target->set_tint(m_colors.pressed);
    else if (m_highlighted) target->set_tint(m_colors.highlighted);
    else target->set_tint(m_colors.normal);
}

} // namespace engine::ui
