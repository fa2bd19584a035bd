#pragma once
// Cuts an equirectangular panorama (what rendering software exports) into the six faces of a
// view, face k for the skybox slot the viewer binds it to (app/viewer/FaceSlots.h), each side
// laid out as engine/gfx/CubeFaces.h says.
//
// The equirectangular image is 2:1. Seen in the viewer's start frame (ViewerFrame.h), its
// centre column looks straight ahead, longitude grows to the right across the image and wraps
// at its left and right edges; its top row looks straight up and its bottom row straight down.
// Image coordinates are continuous: pixel (i, j) covers [i, i+1) x [j, j+1).

#include "engine/gfx/Image.h"

#include <array>
#include <cstdint>
#include <expected>
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace tools {

struct CutError {
    std::string message;
};

// Direction through the point (x, y) of a width x height equirectangular image.
glm::vec3 equirect_direction(float x, float y, int width, int height);
// Where a direction (need not be normalised) lands on such an image; x in [0, width).
glm::vec2 equirect_position(glm::vec3 direction, int width, int height);

// Face size for an image of this width: the power of two nearest to width / 4 (on a log scale),
// at most 16384.
int default_face_size(int equirect_width);

// Whether the image is close enough to 2:1 to be cut (within one per cent).
bool is_equirect_shape(int width, int height);

// The six RGBA faces (size x size each, row 0 at the top), face0 first. Every face pixel is the
// average of a grid of bilinear samples spread over its footprint on the source, so a source
// much finer than the faces (near the poles, always) is filtered instead of skipped; sampling
// wraps across the image's left and right edges, so there is no seam where they meet.
[[nodiscard]] std::expected<std::array<std::vector<std::uint8_t>, 6>, CutError> cut_equirect(const engine::gfx::Image& equirect,
                                                                                            int size);

} // namespace tools
