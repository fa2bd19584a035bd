#pragma once
// The sample generator's room: a colour for every viewing direction, so that the faces of a
// view (and a screenshot of it) can be checked against it. Floor, ceiling and four walls, each
// with its own colour and gradients, a large letter on each surface (F R B L on the walls, U
// and D above and below) and a label line on the walls.
//
// The room stands upright for the viewer's camera at its start rotation: its "up" is that
// camera's up, its "forward" the camera's forward.

#include <cstdint>
#include <glm/glm.hpp>
#include <string>

namespace tools {

enum class RoomSurface : std::uint8_t { Front, Right, Back, Left, Ceiling, Floor };

struct RoomSample {
    glm::u8vec3 colour;
    RoomSurface surface;
    std::uint16_t feature;  // which region of the surface: base, letter, label, floor tile ...
    bool operator==(const RoomSample&) const = default;
};

class SyntheticRoom {
public:
    // seed picks the colours; label is drawn on each wall under its letter (A-Z, 0-9, space, -_.:/).
    SyntheticRoom(std::uint32_t seed, std::string label);

    // The room's colour in world direction d (need not be normalised).
    RoomSample sample(glm::vec3 direction) const;

    glm::vec3 up() const { return m_up; }
    glm::vec3 forward() const { return m_forward; }
    glm::vec3 right() const { return m_right; }

private:
    RoomSample wall(RoomSurface surface, float s, float t) const;
    RoomSample floor_or_ceiling(RoomSurface surface, float s, float t) const;

    std::string m_label;
    glm::vec3 m_up, m_forward, m_right;
    glm::vec3 m_wall_colours[4];
};

// Whether text (upper-case, see above) covers the point (s, t) when drawn centred on (cx, cy)
// with capital height h, in the same units.
bool text_covers(const std::string& text, float cx, float cy, float h, float s, float t);

} // namespace tools
