#pragma once
// An outline around the text or image on the same object: copies in the effect colour drawn
// at +-distance (pixels) behind it.

#include "engine/core/Component.h"
#include "engine/ui/Geometry.h"

namespace engine::ui {

class Outline : public Cloneable<Outline> {
public:
    Outline() = default;
    Outline(Color color, glm::vec2 distance) : m_color(color), m_distance(distance) {}

    const Color& effect_color() const { return m_color; }
    void set_effect_color(const Color& c) { m_color = c; }
    glm::vec2 effect_distance() const { return m_distance; }
    void set_effect_distance(glm::vec2 d) { m_distance = d; }

private:
    Color m_color { 0.0f, 0.0f, 0.0f, 0.5f };
    glm::vec2 m_distance { 1.0f, -1.0f };
};

} // namespace engine::ui
