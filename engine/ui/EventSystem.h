#pragma once
// Routes touch 0 to the UI of the active scene: a press goes to the topmost graphic that takes
// touches (its object's components get on_pointer_down), then press, release, click and drag go
// to the nearest PointerHandler above it. Keeps the selected object (the focused input field).
// Attached as an engine service after Input; runs in the Input phase, after Input's rebuild.

#include "engine/core/Weak.h"

#include <glm/vec2.hpp>

namespace engine {
class Component;
class Engine;
class GameObject;
class Input;
struct PointerEvent;
} // namespace engine

namespace engine::ui {

class PointerHandler;

class EventSystem {
public:
    // Pixels a press must travel before it becomes a drag (and is no longer a click).
    static constexpr float kDragThreshold = 10.0f;

    EventSystem(Engine& engine, Input& input);
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    GameObject* selected() const { return m_selected.get(); }
    void set_selected(GameObject* object) { m_selected.reset(object); }
    // The object under the current press, if any.
    GameObject* pressed_object() const { return m_press_object.get(); }

    // One frame of routing (the frame hook calls it).
    void process();

private:
    void press(const PointerEvent& event);
    void move(const PointerEvent& event, glm::vec2 delta);
    void release(const PointerEvent& event, bool cancelled);

    Engine& m_engine;
    Input& m_input;
    Weak<GameObject> m_selected;
    Weak<GameObject> m_press_object;   // holds the click handler
    Weak<Component> m_press_handler;
    Weak<Component> m_drag_handler;
    glm::vec2 m_press_position { 0.0f };
    bool m_dragging { false };
    bool m_down { false };
};

} // namespace engine::ui
