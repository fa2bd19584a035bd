/*
 * Moves a texture's content between decoding, CPU memory and the renderer. Decoded images, the
 * placeholder and the constructor's fill all end in set_pixels, which raises the revision;
 * set_uploaded then records that revision beside the GPU copy and drops the CPU pixels. A renderer
 * can compare the two numbers to see whether its copy is stale.
 */
#include "engine/gfx/Texture.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/gfx/ImageWorkers.h"

#include <cstring>

namespace engine::gfx {

Texture::Texture(int width, int height) {
    // Sizes below 1 become 1, so the buffer is never empty: (0, -5) gives a 1x1 texture of 4
    // bytes.
    width = std::max(width, 1);
    height = std::max(height, 1);
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    Pixels pixels = PixelPool::unpooled(size);
    std::memset(pixels->data(), 128, size);
    set_pixels(width, height, std::move(pixels));
}

// Without a current engine or its image workers, the default-constructed options are returned.
DecodeOptions current_decode_options() {
    DecodeOptions options;
    if (Engine* engine = Engine::current_or_null())
        if (ImageWorkers* workers = engine->service<ImageWorkers>()) options = workers->decode_options();
    return options;
}

bool Texture::load_image(std::string_view bytes) { return load_image(bytes, current_decode_options()); }

bool Texture::load_image(std::string_view bytes, const DecodeOptions& options) {
    return set_decoded(decode_image(bytes, options));
}

bool Texture::set_decoded(std::expected<Image, ImageError> decoded) {
    if (!decoded) {
        log_line("Cannot decode image: " + decoded.error().message);
        set_placeholder();
        return false;
    }
    set_image(std::move(*decoded));
    return true;
}

void Texture::set_image(Image image) {
    if (!image.note.empty()) log_line(image.note);
    m_placeholder = false;
    set_pixels(image.width, image.height, std::move(image.pixels));
}

void Texture::set_placeholder() {
    constexpr int n = 8;
    Pixels pixels = PixelPool::unpooled(n * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            std::uint8_t* p = pixels->data() + (y * n + x) * 4;
            // Cells are 2x2 pixels: (0, 0) sums to 0 and is magenta, (2, 0) sums to 1 and is
            // black.
            const bool magenta = ((x / 2) + (y / 2)) % 2 == 0;
            p[0] = magenta ? 255 : 0;
            p[1] = 0;
            p[2] = magenta ? 255 : 0;
            p[3] = 255;
        }
    set_pixels(n, n, std::move(pixels));
    m_placeholder = true;
}

glm::u8vec4 Texture::pixel(int x, int y) const {
    if (!m_pixels || x < 0 || y < 0 || x >= m_width || y >= m_height) return {};
    // Widened before multiplying, so that a large texture's offset does not overflow int.
    const std::uint8_t* p = m_pixels->data() + (static_cast<std::size_t>(y) * m_width + x) * 4;
    return { p[0], p[1], p[2], p[3] };
}

void Texture::set_uploaded(std::unique_ptr<GpuTexture> gpu) {
    m_gpu = std::move(gpu);
    m_gpu_revision = m_revision;
    m_pixels.reset();
}

void Texture::set_pixels(int width, int height, Pixels pixels) {
    m_width = width;
    m_height = height;
    m_pixels = std::move(pixels);
    ++m_revision;
}

} // namespace engine::gfx
