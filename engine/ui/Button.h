#pragma once
// A clickable object: normal, pressed and disabled looks (tints of its target graphic), an
// interactable flag, and click handlers run in the order they were added.

#include "engine/core/Weak.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerHandler.h"

#include <functional>
#include <vector>

namespace engine::ui {

struct ColorBlock {
    Color normal { kWhite };
    Color pressed { 0.78f, 0.78f, 0.78f, 1.0f };
    Color highlighted { 1.0f, 0.85f, 0.55f, 1.0f };  // a gaze (or pointer) rests on it
    Color disabled { 0.78f, 0.78f, 0.78f, 0.5f };
};

class Button : public Component, public PointerHandler {
public:
    std::unique_ptr<Component> clone() const override { return std::make_unique<Button>(*this); }
    void remap(const CloneMap& map) override;

    bool interactable() const { return m_interactable; }
    void set_interactable(bool on) { m_interactable = on; }
    // The graphic tinted by the state; the first graphic of the object when unset.
    void set_target_graphic(Graphic* g) { m_target.reset(g); }
    Graphic* target_graphic() const;
    void set_colors(const ColorBlock& colors) { m_colors = colors; }
    bool pressed() const { return m_pressed; }
    // Set each frame by a gaze pointer while it rests on the button.
    void set_highlighted(bool on) { m_highlighted = on; }
    bool highlighted() const { return m_highlighted; }

    void add_listener(std::function<void()> on_click) { m_listeners.push_back(std::move(on_click)); }
    void remove_all_listeners() { m_listeners.clear(); }
    // Runs the click handlers when interactable (what a tap on it does).
    void click();

    void on_press(const PointerEvent&) override { m_pressed = m_interactable; }
    void on_release(const PointerEvent&) override { m_pressed = false; }
    void on_click(const PointerEvent&) override { click(); }

protected:
    void update() override;
    void on_disable() override { m_pressed = false; }

private:
    bool m_interactable { true };
    bool m_pressed { false };
    bool m_highlighted { false };
    ColorBlock m_colors;
    Weak<Graphic> m_target;
    std::vector<std::function<void()>> m_listeners;
};

} // namespace engine::ui
