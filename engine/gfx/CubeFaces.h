#pragma once
// The skybox convention every panorama is made for: which cube side each slot of the
// "Mobile/Skybox" shader covers, and how each face image lies on its side.
//
// World: left-handed, Y up. A face image is read row by row from its top-left pixel; seen from
// the centre of the cube, a face's image runs along `right` (left to right) and `down` (top to
// bottom) around its centre direction:
//
//   slot         side  centre  right  down
//   "_FrontTex"  +Z    +Z      +X     -Y
//   "_BackTex"   -Z    -Z      -X     -Y
//   "_LeftTex"   +X    +X      -Z     -Y
//   "_RightTex"  -X    -X      +Z     -Y
//   "_UpTex"     +Y    +Y      +X     +Z    (bottom edge meets the top edge of "_FrontTex")
//   "_DownTex"   -Y    -Y      +X     -Z    (top edge meets the bottom edge of "_FrontTex")
//
// The four side faces are upright from the centre; the up face is what one sees tilting the head
// back from facing +Z, the down face tilting it forward. The sample generator and the server's
// HTML page follow this table; the renderer draws it.

#include <array>
#include <glm/glm.hpp>
#include <optional>
#include <string_view>

namespace engine::gfx {

enum class CubeSide { Front, Back, Left, Right, Up, Down };

struct CubeSideFrame {
    CubeSide side;
    std::string_view slot;
    glm::vec3 centre;
    glm::vec3 right;
    glm::vec3 down;
};

inline constexpr std::array<CubeSideFrame, 6> cube_side_frames {{
    { CubeSide::Front, "_FrontTex", { 0, 0, 1 }, { 1, 0, 0 }, { 0, -1, 0 } },
    { CubeSide::Back, "_BackTex", { 0, 0, -1 }, { -1, 0, 0 }, { 0, -1, 0 } },
    { CubeSide::Left, "_LeftTex", { 1, 0, 0 }, { 0, 0, -1 }, { 0, -1, 0 } },
    { CubeSide::Right, "_RightTex", { -1, 0, 0 }, { 0, 0, 1 }, { 0, -1, 0 } },
    { CubeSide::Up, "_UpTex", { 0, 1, 0 }, { 1, 0, 0 }, { 0, 0, 1 } },
    { CubeSide::Down, "_DownTex", { 0, -1, 0 }, { 1, 0, 0 }, { 0, 0, -1 } },
}};

// The frame of a slot name; empty for a name the skybox shader does not have.
std::optional<CubeSideFrame> cube_side_for_slot(std::string_view slot);

// Direction through the point (u, v) of a face, u and v in [0, 1] from its top-left corner.
glm::vec3 cube_face_direction(const CubeSideFrame& frame, float u, float v);

// Which side a direction hits and where on its image (u, v in [0, 1] from the top-left).
struct CubeHit {
    CubeSideFrame frame;
    float u { 0 };
    float v { 0 };
};
CubeHit cube_hit(glm::vec3 direction);

} // namespace engine::gfx
