#pragma once
// A gaze reticle: a ring drawn in the scene at its object's position, facing the camera.
// The VR layer's gaze pointer carries one; the renderer draws every active one over the skybox.

#include "engine/core/Component.h"

#include <glm/vec4.hpp>

namespace engine::gfx {

class Reticle : public Cloneable<Reticle> {
public:
    float inner_radius { 0.015f };  // metres at the object's distance
    float outer_radius { 0.03f };
    glm::vec4 colour { 1.0f, 1.0f, 1.0f, 0.9f };
};

} // namespace engine::gfx
