#pragma once
// What a UI component implements to take presses, clicks and drags from the event system. The
// event system looks for it from the touched object up through its parents.

#include "engine/core/Component.h"

#include <glm/vec2.hpp>

namespace engine::ui {

class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    // Presses, releases and clicks go to the nearest handler that takes clicks.
    virtual bool handles_click() const { return true; }
    virtual void on_press(const PointerEvent&) {}
    virtual void on_release(const PointerEvent&) {}
    // Released over the same handler without a drag in between.
    virtual void on_click(const PointerEvent&) {}
    // Drags go to the nearest handler that takes drags (a scroll view inside a button scrolls).
    virtual bool handles_drag() const { return false; }
    virtual void on_begin_drag(const PointerEvent&) {}
    virtual void on_drag(const PointerEvent&, glm::vec2 /*delta_px*/) {}
    virtual void on_end_drag(const PointerEvent&) {}
};

} // namespace engine::ui
