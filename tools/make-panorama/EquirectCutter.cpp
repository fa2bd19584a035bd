/*
 * Resamples a panorama by working backwards from the output: each face pixel becomes directions,
 * each direction a position on the source, and the samples found there are averaged.
 * equirect_direction and equirect_position are inverses built on the same start frame, so a change
 * to one needs the matching change to the other. cut_equirect checks the input and then cuts the
 * faces in parallel; the workers share the source for reading and each fills its own vector.
 */
#include "EquirectCutter.h"

#include "ViewerFrame.h"
#include "app/viewer/FaceSlots.h"
#include "engine/gfx/CubeFaces.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>

namespace tools {

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr int max_taps = 8;  // per axis and face pixel; only the last rows around a pole need so many

// Bilinear sample at continuous image coordinates, wrapping in x and clamping in y.
glm::vec4 bilinear(const engine::gfx::Image& image, float x, float y) {
    const int w = image.width, h = image.height;
    // Pixel centres lie at half coordinates, so 0.5 is subtracted first. For x = 0.2 this gives
    // -0.3: x0 is -1, which wraps to the last column, and the result takes 30% of that column and
    // 70% of column 0.
    const float sx = x - 0.5f, sy = std::clamp(y - 0.5f, 0.0f, static_cast<float>(h - 1));
    const float fx0 = std::floor(sx), fy0 = std::floor(sy);
    const float ax = sx - fx0, ay = sy - fy0;
    int x0 = static_cast<int>(fx0) % w;
    // The remainder of a negative number is negative in C++.
    if (x0 < 0) x0 += w;
    const int x1 = x0 + 1 == w ? 0 : x0 + 1;
    const int y0 = static_cast<int>(fy0), y1 = std::min(y0 + 1, h - 1);
    const std::uint8_t* pixels = image.pixels->data();
    auto at = [&](int px, int py) {
        // Widened before multiplying, as 32768 x 16384 pixels of 4 bytes make 2^31, one more than
        // an int holds.
        const std::uint8_t* p = pixels + (static_cast<std::size_t>(py) * static_cast<std::size_t>(w) + static_cast<std::size_t>(px)) * 4;
        return glm::vec4(p[0], p[1], p[2], p[3]);
    };
    const glm::vec4 top = glm::mix(at(x0, y0), at(x1, y0), ax);
    const glm::vec4 bottom = glm::mix(at(x0, y1), at(x1, y1), ax);
    return glm::mix(top, bottom, ay);
}

// How many source pixels one face pixel at (u, v) spans, at most: the taps per axis it needs.
int taps_for(const engine::gfx::CubeSideFrame& frame, float u, float v, float step, int w, int h) {
    // Compares the source position here with those one face pixel to the right and below, and
    // takes the largest shift. With a 4096 wide source and 1024 faces, the middle of a side face
    // moves about 1.27 pixels per step, so 2 taps per axis.
    const glm::vec2 here = equirect_position(engine::gfx::cube_face_direction(frame, u, v), w, h);
    float extent = 0;
    for (glm::vec2 offset : { glm::vec2(step, 0), glm::vec2(0, step) }) {
        glm::vec2 d = equirect_position(engine::gfx::cube_face_direction(frame, u + offset.x, v + offset.y), w, h) - here;
        // On a 4000 wide image a step from x = 3999 to x = 1 reads as -3998; adding the width
        // gives the true 2.
        if (d.x > w * 0.5f) d.x -= static_cast<float>(w);  // the step crossed the wrap
        if (d.x < -w * 0.5f) d.x += static_cast<float>(w);
        extent = std::max({ extent, std::abs(d.x), std::abs(d.y) });
    }
    // At least one tap even where the source is coarser than the face. The upper limit holds the
    // cost to 64 samples per pixel.
    return std::clamp(static_cast<int>(std::ceil(extent)), 1, max_taps);
}

std::vector<std::uint8_t> cut_face(const engine::gfx::Image& image, const engine::gfx::CubeSideFrame& frame, int size) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    const float step = 1.0f / static_cast<float>(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u0 = static_cast<float>(x) * step, v0 = static_cast<float>(y) * step;
            const int taps = taps_for(frame, u0 + 0.5f * step, v0 + 0.5f * step, step, image.width, image.height);
            const float sub = step / static_cast<float>(taps);
            glm::vec4 sum(0);
            for (int j = 0; j < taps; ++j)
                for (int i = 0; i < taps; ++i) {
                    const glm::vec3 d = engine::gfx::cube_face_direction(frame, u0 + (static_cast<float>(i) + 0.5f) * sub,
                                                                         v0 + (static_cast<float>(j) + 0.5f) * sub);
                    const glm::vec2 p = equirect_position(d, image.width, image.height);
                    sum += bilinear(image, p.x, p.y);
                }
            // The conversion to bytes truncates, so the added half rounds: 127.6 becomes 128.
            const glm::vec4 c = sum / static_cast<float>(taps * taps) + 0.5f;
            std::uint8_t* out = rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)) * 4;
            for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>(std::clamp(c[k], 0.0f, 255.0f));
            out[3] = 255;  // a face is opaque whatever the source's alpha
        }
    }
    return rgba;
}

} // namespace

glm::vec3 equirect_direction(float x, float y, int width, int height) {
    const float longitude = (x / static_cast<float>(width)) * 2.0f * pi - pi;
    const float latitude = 0.5f * pi - (y / static_cast<float>(height)) * pi;
    // Built once on first use; initialisation of a static local is thread-safe, which the
    // concurrent callers need.
    static const ViewerFrame frame = viewer_start_frame();
    return std::cos(latitude) * std::sin(longitude) * frame.right + std::sin(latitude) * frame.up +
           std::cos(latitude) * std::cos(longitude) * frame.forward;
}

glm::vec2 equirect_position(glm::vec3 d, int width, int height) {
    static const ViewerFrame frame = viewer_start_frame();
    const float r = glm::dot(d, frame.right), u = glm::dot(d, frame.up), f = glm::dot(d, frame.forward);
    const float longitude = std::atan2(r, f);
    // Using the horizontal length instead of an arcsine keeps this independent of the vector's
    // length and defined straight up and down.
    const float latitude = std::atan2(u, std::sqrt(r * r + f * f));
    float x = (longitude + pi) / (2.0f * pi) * static_cast<float>(width);
    // A longitude of exactly pi gives x = width, which is the same column as 0.
    if (x >= static_cast<float>(width)) x -= static_cast<float>(width);
    return { x, (0.5f * pi - latitude) / pi * static_cast<float>(height) };
}

int default_face_size(int equirect_width) {
    // Kept at 1 or more so that the logarithm is finite and not negative. Width 6000 gives 1500,
    // whose log2 of 10.55 rounds to 11, hence 2048, although 1024 is nearer by plain difference.
    const double quarter = std::max(1.0, equirect_width / 4.0);
    const int exponent = std::clamp(static_cast<int>(std::lround(std::log2(quarter))), 0, 14);
    return 1 << exponent;
}

bool is_equirect_shape(int width, int height) {
    if (width < 2 || height < 1) return false;
    // The allowance is never below one pixel, so tiny images such as 3x1 pass. At 4096 wide it is
    // about 41 pixels.
    return std::abs(static_cast<double>(width) - 2.0 * height) <= std::max(1.0, 0.01 * width);
}

std::expected<std::array<std::vector<std::uint8_t>, 6>, CutError> cut_equirect(const engine::gfx::Image& equirect, int size) {
    if (!is_equirect_shape(equirect.width, equirect.height))
        return std::unexpected(CutError { "not a 2:1 equirectangular image (" + std::to_string(equirect.width) + "x" +
                                          std::to_string(equirect.height) + ")" });
    if (size < 1 || size > 16384) return std::unexpected(CutError { "face size must be 1 to 16384" });
    std::array<std::vector<std::uint8_t>, 6> faces;
    {
        // The threads join when this scope closes, so the faces are complete before they are
        // returned.
        std::vector<std::jthread> workers;
        for (std::size_t k = 0; k < 6; ++k)
            workers.emplace_back([&, k] { faces[k] = cut_face(equirect, *engine::gfx::cube_side_for_slot(app::face_slots[k]), size); });
    }
    return faces;
}

} // namespace tools
