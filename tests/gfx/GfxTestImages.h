/*
 * Builds single-colour pictures for the graphics tests, so they need no image files. The encoders
 * take the raw RGBA pixels made by one shared helper and return the encoded bytes as a string,
 * ready to hand to a decoder.
 */
#pragma once
// Small encoded images for the graphics tests, made in memory.

#include "engine/gfx/Image.h"
#include "engine/gfx/RendererSetup.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gfx_test {

// Renderer options by hand (designated initialisers would leave members unnamed).
inline engine::gfx::RendererOptions renderer_options(bool headless, unsigned decode_threads = 0) {
    engine::gfx::RendererOptions options;
    options.headless = headless;
    options.decode_threads = decode_threads;
    return options;
}

inline std::vector<std::uint8_t> solid_rgba(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // The cast comes before the multiplications, so the byte count is worked out in size_t rather
    // than int; a 3 by 2 picture takes 24 bytes.
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = 255;
    }
    return px;
}

inline std::string png(int w, int h, std::uint8_t r = 200, std::uint8_t g = 40, std::uint8_t b = 10) {
    auto px = solid_rgba(w, h, r, g, b);
    return *engine::gfx::encode_png(px.data(), w, h);
}

inline std::string jpeg(int w, int h, std::uint8_t r = 200, std::uint8_t g = 40, std::uint8_t b = 10) {
    auto px = solid_rgba(w, h, r, g, b);
    return *engine::gfx::encode_jpeg(px.data(), w, h, 90);
}

} // namespace gfx_test
