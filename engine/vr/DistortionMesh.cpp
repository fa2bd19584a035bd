#include "engine/vr/DistortionMesh.h"

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>

namespace engine::vr {

float distort_radius(float r, float k1, float k2) {
    const float r2 = r * r;
    return r * (1.0f + k1 * r2 + k2 * r2 * r2);
}

gfx::StereoView build_stereo_view(const VrSettings& settings, float eye_aspect) {
    gfx::StereoView view;
    view.eye_separation = settings.lens_separation_mm / 1000.0f;
    view.fov_per_side = settings.fov_per_side;
    const int cols = std::max(settings.mesh_columns, 2), rows = std::max(settings.mesh_rows, 2);
    // The eye's picture spans tan(fov) up and down (and that times the aspect to the sides); the
    // screen grid samples it through the lens.
    const float half_y = std::tan(settings.fov_per_side * 3.14159265f / 180.0f);
    const glm::vec2 half(half_y * std::max(eye_aspect, 0.1f), half_y);
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const glm::vec2 screen(-1.0f + 2.0f * i / (cols - 1), -1.0f + 2.0f * j / (rows - 1));
            const glm::vec2 tangent = screen * half;
            const float r = glm::length(tangent);
            const float scale = r > 0.0f ? distort_radius(r, settings.k1, settings.k2) / r : 1.0f;
            const glm::vec2 sampled = tangent * scale / half;  // in units of the window's field
            view.mesh.push_back({ screen, sampled });
        }
    // The corners sample furthest out: the picture is made that much larger.
    float reach = 1.0f;
    for (const auto& v : view.mesh) reach = std::max({ reach, std::abs(v.uv.x), std::abs(v.uv.y) });
    view.picture_scale = reach;
    for (auto& v : view.mesh) v.uv = (v.uv / reach + 1.0f) * 0.5f;
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i + 1 < cols; ++i) {
            const auto a = static_cast<std::uint32_t>(j * cols + i), b = a + 1;
            const auto c = static_cast<std::uint32_t>((j + 1) * cols + i), d = c + 1;
            for (std::uint32_t index : { a, b, d, a, d, c }) view.indices.push_back(index);
        }
    return view;
}

} // namespace engine::vr
