#pragma once
// Zoom of the flat view: the mouse wheel and a two-finger pinch change the camera's field of
// view between 30 and 100 degrees (60 when the viewer opens; kept while stepping views). Off in
// VR mode, where the headset's lenses fix the field of view. On the viewer's camera.

#include "engine/core/Component.h"

namespace app {

class ViewerZoom : public engine::Component {
public:
    static constexpr float min_fov = 30.0f;
    static constexpr float max_fov = 100.0f;
    static constexpr float start_fov = 60.0f;
    static constexpr float degrees_per_wheel_step = 5.0f;

    // Narrows (positive) or widens the view by wheel steps; the field of view it now has.
    float zoom_by_wheel(float steps);
    // A pinch whose fingers went from `before` to `after` pixels apart.
    float zoom_by_pinch(float before, float after);

protected:
    void start() override;
    void update() override;

private:
    float set_fov(float fov);
};

} // namespace app
