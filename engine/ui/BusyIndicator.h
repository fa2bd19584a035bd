#pragma once
// A small "work is running" sign: three dots in a row, centred in the object's rect, that
// light up one after the other. A screen shows it (set_active) while a task runs and hides it
// when the task ends; it takes no touches.

#include "engine/ui/Graphic.h"

namespace engine::ui {

class BusyIndicator : public Graphic {
public:
    static constexpr int kDots = 3;
    static constexpr double kCycleSeconds = 0.9;  // one sweep over the three dots

    BusyIndicator() { set_raycast_target(false); }
    explicit BusyIndicator(Color color) : BusyIndicator() { set_color(color); }
    std::unique_ptr<Component> clone() const override { return std::make_unique<BusyIndicator>(*this); }

    // Opacity of dot `index` (0..kDots-1) at `seconds` on the engine clock, in [0.25, 1].
    static float dot_alpha(int index, double seconds);

    void draw(DrawContext& ctx, const Rect& rect) const override;
};

} // namespace engine::ui
