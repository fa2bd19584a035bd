/*
 * Converts between points on cube face images and directions from the cube's centre, using the
 * shared frame table in both ways.
 */
#include "engine/gfx/CubeFaces.h"

#include <cmath>

namespace engine::gfx {

std::optional<CubeSideFrame> cube_side_for_slot(std::string_view slot) {
    for (const CubeSideFrame& frame : cube_side_frames)
        if (frame.slot == slot) return frame;
    return std::nullopt;
}

glm::vec3 cube_face_direction(const CubeSideFrame& frame, float u, float v) {
    // Maps u and v from [0, 1] to [-1, 1]; the result is not normalised.
    return frame.centre + (2.0f * u - 1.0f) * frame.right + (2.0f * v - 1.0f) * frame.down;
}

CubeHit cube_hit(glm::vec3 d) {
    const glm::vec3 a = glm::abs(d);
    glm::vec3 centre;
    // The largest component picks the side; ties go to x, then y.
    if (a.x >= a.y && a.x >= a.z) centre = { d.x > 0 ? 1.0f : -1.0f, 0, 0 };
    else if (a.y >= a.z) centre = { 0, d.y > 0 ? 1.0f : -1.0f, 0 };
    else centre = { 0, 0, d.z > 0 ? 1.0f : -1.0f };
    for (const CubeSideFrame& frame : cube_side_frames) {
        if (frame.centre != centre) continue;
        // For d = (2, 1, 4) the side is +Z and on_face is (0.5, 0.25, 1), so u = 0.75 and v =
        // 0.375.
        const glm::vec3 on_face = d / glm::dot(d, centre);  // scaled so it lies on the side
        const float u = (glm::dot(on_face, frame.right) + 1.0f) * 0.5f;
        const float v = (glm::dot(on_face, frame.down) + 1.0f) * 0.5f;
        return { frame, u, v };
    }
    return { cube_side_frames[0], 0.5f, 0.5f };
}

} // namespace engine::gfx
