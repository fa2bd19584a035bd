#pragma once
// Compares a screenshot of the viewer with the sample generator's room: for each pixel it
// works out the direction the camera looked through it and what colour the room has there.

#include "SyntheticRoom.h"
#include "engine/gfx/Image.h"

#include <cmath>
#include <cstdlib>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <sstream>
#include <string>

namespace viewer_test {

struct PixelReport {
    int checked { 0 };
    int mismatched { 0 };
    std::map<tools::RoomSurface, int> surfaces;  // matching pixels per surface
    std::string first_mismatch;
};

// Direction through the centre of pixel (x, y) from the top-left, for a camera looking along +Z.
inline glm::vec3 pixel_ray(glm::quat camera, float vertical_fov, int width, int height, float x, float y) {
    const float t = std::tan(glm::radians(vertical_fov) * 0.5f);
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float nx = 2.0f * (x + 0.5f) / static_cast<float>(width) - 1.0f;
    const float ny = 1.0f - 2.0f * (y + 0.5f) / static_cast<float>(height);
    return camera * glm::normalize(glm::vec3(nx * t * aspect, ny * t, 1.0f));
}

// Pixels on a grid; those whose neighbourhood (margin pixels each way, past the JPEG ringing
// around sharp edges) shows one region of the
// room are compared with its colour, within tolerance per channel.
inline PixelReport compare_with_room(const engine::gfx::Image& shot, glm::quat camera, float vertical_fov,
                                     const tools::SyntheticRoom& room, int stride = 6, int margin = 10, int tolerance = 24,
                                     int skip_corner = 0) {
    PixelReport report;
    const int w = shot.width, h = shot.height;
    for (int y = margin; y < h - margin; y += stride)
        for (int x = margin; x < w - margin; x += stride) {
            if (x < skip_corner && y < skip_corner) continue;  // the viewer's menu icon
            const auto at = [&](int dx, int dy) {
                return room.sample(pixel_ray(camera, vertical_fov, w, h, static_cast<float>(x + dx), static_cast<float>(y + dy)));
            };
            const tools::RoomSample expected = at(0, 0);
            bool stable = true;
            for (int dy = -margin; dy <= margin && stable; dy += 2)
                for (int dx = -margin; dx <= margin && stable; dx += 2) {
                    const tools::RoomSample n = at(dx, dy);
                    stable = n.surface == expected.surface && n.feature == expected.feature;
                }
            if (!stable) continue;
            const std::uint8_t* p = shot.pixels->data() + (static_cast<std::size_t>(y) * w + x) * 4;
            ++report.checked;
            const bool close = std::abs(p[0] - expected.colour.x) <= tolerance && std::abs(p[1] - expected.colour.y) <= tolerance &&
                               std::abs(p[2] - expected.colour.z) <= tolerance;
            if (close) {
                ++report.surfaces[expected.surface];
                continue;
            }
            if (report.mismatched++ == 0) {
                std::ostringstream os;
                os << "pixel (" << x << "," << y << ") is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2])
                   << " where the room has " << int(expected.colour.x) << "," << int(expected.colour.y) << ","
                   << int(expected.colour.z) << " (surface " << int(expected.surface) << ", feature " << expected.feature << ")";
                report.first_mismatch = os.str();
            }
        }
    return report;
}

} // namespace viewer_test
