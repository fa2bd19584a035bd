#pragma once
// Gaze input for world-space canvases: a ray from the camera's centre along its view meets the
// panels in the scene; the button it rests on shows its highlight, and a tap anywhere on the
// screen, Space or Return presses it. Lives on the VR layer's gaze pointer object (under the
// camera) and works while that object is shown.

#include "engine/core/Component.h"
#include "engine/core/Weak.h"

#include <glm/glm.hpp>
#include <optional>

namespace engine {
class Input;
}

namespace engine::ui {
class Button;
class Canvas;
}

namespace engine::vr {

struct GazeHit {
    ui::Canvas* canvas { nullptr };
    glm::vec2 point_px { 0.0f };  // on the canvas, bottom-left pixels
    float distance { 0.0f };      // metres along the ray
};

// Where a ray first meets a world-space canvas of the scene (in front of it, inside it).
std::optional<GazeHit> gaze_raycast(const Scene& scene, glm::vec3 origin, glm::vec3 direction);

class GazePointer : public Cloneable<GazePointer> {
public:
    static constexpr float rest_distance = 2.0f;  // where the reticle sits when nothing is hit
    static constexpr float tap_travel = 10.0f;    // pixels a tap may travel

    // The button under the gaze this frame, or nullptr.
    ui::Button* hovered() const { return m_hovered.get(); }

protected:
    void update() override;
    void on_disable() override;

private:
    void hover(ui::Button* button);
    bool tapped(const Input& input);
    Weak<ui::Button> m_hovered;
    float m_travel { 0.0f };  // of the touch down now
};

} // namespace engine::vr
