#pragma once
// How to draw the two eyes of a stereo frame: side by side, one eye per half of the window,
// each eye's picture warped through its lens-correction mesh. Filled in by the VR layer.

#include <cstdint>
#include <glm/vec2.hpp>
#include <vector>

namespace engine::gfx {

struct DistortionVertex {
    glm::vec2 screen;  // position in the eye's half of the window, [-1, 1] each way
    glm::vec2 uv;      // where the eye's undistorted picture is sampled, [0, 1] from bottom-left
    bool operator==(const DistortionVertex&) const = default;
};

struct StereoView {
    float eye_separation { 0.06f };     // metres between the two eye cameras
    float fov_per_side { 40.0f };       // degrees from the eye's axis to its top and bottom edges
    // The eye's picture reaches this many times the window's field, so that the lens correction
    // never samples past its edge; the mesh's uv are relative to that larger picture.
    float picture_scale { 1.0f };
    std::vector<DistortionVertex> mesh;  // one mesh used for both eyes; empty: no correction
    std::vector<std::uint32_t> indices;  // triangles
};

} // namespace engine::gfx
