#pragma once
// Looking around outside VR mode: dragging a finger (or the mouse) turns the camera's container
// about the panoramas' vertical and tilts the camera about its own horizontal axis, a tilt past
// straight up or down being refused; or head tracking, the camera following the VR layer's centre-eye pose.
// A toggle switches between the two and "Panoramic_Controls" remembers the choice. Idle in VR
// mode, where the VR layer drives the camera. One per viewer screen, on the camera.

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Weak.h"
#include "engine/ui/Text.h"

#include <glm/vec2.hpp>
#include <string>

namespace app {

class CameraTouchControl : public engine::Component {
public:
    // Degrees per screen pixel of drag, for turning and for tilting.
    static constexpr float degrees_per_pixel = 0.5f;
    // The camera's up must keep this much of the panorama's vertical: a tilt that would carry
    // the view past straight up or down (up across the horizon) is refused.
    static constexpr float upright_margin = 1e-4f;

    // Bound to the toggle button: touch control when head tracking is on, else head tracking.
    void onClick();
    // Container parenting, the start rotation, touch control on, "Touch" stored.
    void init_panoramic_camera();
    // Head tracking, or the no-gyroscope dialog when the phone has none.
    void turn_on_head_tracking();
    void head_tracking_control();
    void touch_controls();
    // One frame of dragging by (dx, dy) pixels: turning always, tilting unless it passes a pole.
    void apply_drag(glm::vec2 delta);

    bool touch_locked() const { return lock_touch_controls; }
    bool is_head_tracking() const { return head_tracking; }
    bool update_locked() const { return lock_update; }

    engine::Weak<engine::GameObject> container;
    engine::Weak<engine::GameObject> dummyTransform;
    engine::Weak<engine::GameObject> toggle_button;
    engine::Weak<engine::GameObject> noGyroScopeDialog;
    engine::Weak<engine::ui::Text> headtracking_text;

protected:
    void start() override;
    void update() override;

private:
    void set_label(const std::string& text);
    void store_controls(const char* value);
    // The drag began on the screen's UI (a menu or dialog): it is not a look around.
    bool touch_on_ui() const;

    std::string headtracking_on;
    std::string headtracking_off;
    bool lock_touch_controls { true };
    bool head_tracking { false };
    bool lock_update { false };
};

// The dialog saying that head tracking needs a gyroscope; its button hides it.
class NoGyroScopeController : public engine::Component {
public:
    void on_ok();

    engine::Weak<engine::GameObject> NoGyroScopeDialog;
    engine::Weak<engine::ui::Text> ok_text;
    engine::Weak<engine::ui::Text> gyro_warning_text;

protected:
    void start() override;
};

} // namespace app
