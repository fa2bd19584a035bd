#pragma once
// Which skybox slot each face file of a view is bound to: face k goes to face_slots[k]. This
// table decides where each file lands on the cube; the sample generator follows it too.

#include <array>
#include <string_view>

namespace app {

inline constexpr std::array<std::string_view, 6> face_slots { "_LeftTex", "_RightTex", "_FrontTex",
                                                              "_BackTex", "_UpTex", "_DownTex" };

// The camera's world rotation (Euler degrees) when the viewer opens on a landscape screen.
inline constexpr float camera_start_roll = -90.0f;

} // namespace app
