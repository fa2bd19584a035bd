/*
 * Turns the first touch into press, drag, release and click calls on UI components. The frame hook
 * runs process(), which picks press(), move() or release() by touch phase. press() finds the click
 * and drag handlers and stores them, and the later steps of the gesture go to those stored
 * handlers. They are held weakly, since a callback may destroy them in the middle of a gesture.
 */
#include "engine/ui/EventSystem.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/UiTree.h"

namespace engine::ui {

namespace {

enum class Wants { Click, Drag };

// The nearest component at or above `object` that takes clicks (or drags).
Component* find_handler(GameObject* object, Wants wants) {
    for (GameObject* o = object; o; o = o->parent())
        for (const auto& c : o->components()) {
            auto* handler = dynamic_cast<PointerHandler*>(c.get());
            // A disabled handler does not block the search; one further up can still take the
            // event.
            if (!handler || !c->is_active_and_enabled()) continue;
            if (wants == Wants::Click ? handler->handles_click() : handler->handles_drag()) return c.get();
        }
    return nullptr;
}

// Null when the component is gone, so callers test the result before each call.
PointerHandler* as_handler(const Weak<Component>& c) { return c ? dynamic_cast<PointerHandler*>(c.get()) : nullptr; }

} // namespace

EventSystem::EventSystem(Engine& engine, Input& input) : m_engine(engine), m_input(input) {
    // The hook captures this, so the event system must stay alive as long as the engine runs its
    // hooks.
    engine.add_frame_hook(FramePhase::Input, [this] { process(); });
}

void EventSystem::process() {
    if (m_input.touch_count() == 0) {
        // The touch vanished without an end phase. Releasing as cancelled clears the pressed state
        // without a click.
        if (m_down) release(PointerEvent { m_press_position, 0 }, true);
        return;
    }
    const Touch& t = m_input.touch(0);
    const PointerEvent event { t.position, t.finger_id };
    switch (t.phase) {
    case TouchPhase::Began: press(event); break;
    case TouchPhase::Moved: move(event, t.delta_position); break;
    case TouchPhase::Stationary: break;
    case TouchPhase::Ended: release(event, false); break;
    case TouchPhase::Cancelled: release(event, true); break;
    }
}

void EventSystem::press(const PointerEvent& event) {
    m_down = true;
    m_dragging = false;
    m_press_position = event.position;
    m_press_handler.reset(nullptr);
    m_drag_handler.reset(nullptr);
    m_press_object.reset(nullptr);
    Scene* scene = m_engine.scenes().active();
    Graphic* hit = scene ? raycast(*scene, event.position) : nullptr;
    if (!hit) {
        // A press on empty space also drops the selection.
        m_selected.reset(nullptr);
        return;
    }
    GameObject& target = hit->game_object();
    Component* handler = find_handler(&target, Wants::Click);
    m_press_handler.reset(handler);
    m_drag_handler.reset(find_handler(&target, Wants::Drag));
    // Without a click handler, the touched object itself counts as pressed and selected.
    m_press_object.reset(handler ? &handler->game_object() : &target);
    m_selected.reset(m_press_object.get());
    // Components of the touched object hear of the press, and those of the handler's object.
    const auto deliver = [&](GameObject& o) {
        // Weak copies, because on_pointer_down may change the component list or destroy members of
        // it.
        std::vector<Weak<Component>> receivers;
        for (const auto& c : o.components()) receivers.emplace_back(c.get());
        for (auto& r : receivers)
            if (Component* c = r.get(); c && c->is_active_and_enabled()) c->on_pointer_down(event);
    };
    deliver(target);
    if (GameObject* o = m_press_object.get(); o && o != &target) deliver(*o);
    if (PointerHandler* h = as_handler(m_press_handler)) h->on_press(event);
}

void EventSystem::move(const PointerEvent& event, glm::vec2 delta) {
    if (!m_down) return;
    if (!m_dragging) {
        // Without a drag handler the press never becomes a drag, so it can still click after a
        // long move.
        if (glm::length(event.position - m_press_position) < kDragThreshold || !m_drag_handler) return;
        m_dragging = true;
        if (PointerHandler* h = as_handler(m_drag_handler)) h->on_begin_drag(event);
        // The travel so far counts towards the drag.
        delta = event.position - m_press_position;
    }
    if (PointerHandler* h = as_handler(m_drag_handler)) h->on_drag(event, delta);
}

void EventSystem::release(const PointerEvent& event, bool cancelled) {
    if (!m_down) return;
    m_down = false;
    // The order is end of drag, release, then click; a drag or a cancelled touch stops before the
    // click.
    if (m_dragging)
        if (PointerHandler* h = as_handler(m_drag_handler)) h->on_end_drag(event);
    PointerHandler* handler = as_handler(m_press_handler);
    if (handler) handler->on_release(event);
    if (!handler || cancelled || m_dragging) return;
    Scene* scene = m_engine.scenes().active();
    Graphic* hit = scene ? raycast(*scene, event.position) : nullptr;
    // The release may hit another graphic, such as a button's label, as long as the search leads
    // to the same handler.
    if (hit && find_handler(&hit->game_object(), Wants::Click) == m_press_handler.get()) handler->on_click(event);
}

} // namespace engine::ui
