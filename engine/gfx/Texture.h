#pragma once
// A 2D RGBA texture: CPU pixels until a renderer uploads them, then the renderer's copy.
// Owned by whoever holds the shared_ptr (a material, the viewer); main thread only.

#include "engine/gfx/Image.h"

#include <cstdint>
#include <glm/vec4.hpp>
#include <memory>
#include <string_view>

namespace engine::gfx {

enum class WrapMode { Repeat, Clamp };
enum class FilterMode { Point, Bilinear };

// The renderer's side of a texture (a GL name, or only a size for the null renderer).
class GpuTexture {
public:
    virtual ~GpuTexture() = default;
    // The name the UI draws it by (a GL texture name; a counter for the null renderer); never 0.
    virtual std::uint64_t id() const = 0;
};

class Texture {
public:
    // A texture of the given size, mid grey, until an image is loaded into it.
    explicit Texture(int width = 1, int height = 1);

    int width() const { return m_width; }
    int height() const { return m_height; }
    WrapMode wrap_mode() const { return m_wrap; }
    void set_wrap_mode(WrapMode wrap) { m_wrap = wrap; }
    FilterMode filter_mode() const { return m_filter; }
    void set_filter_mode(FilterMode filter) { m_filter = filter; }

    // Decodes PNG or JPEG bytes; the texture takes the image's size. On failure the texture
    // shows the placeholder, one line is logged, and the result is false.
    bool load_image(std::string_view bytes);
    bool load_image(std::string_view bytes, const DecodeOptions& options);
    // Takes an image decoded elsewhere (a worker); logs its note, if any.
    void set_image(Image image);
    // Takes a decode result: the image, or the placeholder with one log line (result false).
    bool set_decoded(std::expected<Image, ImageError> decoded);
    // An 8x8 magenta and black checkerboard: visibly not a picture.
    void set_placeholder();
    bool is_placeholder() const { return m_placeholder; }

    // CPU pixels (row 0 at the top); nullptr once a renderer has uploaded and released them.
    const std::uint8_t* pixels() const { return m_pixels ? m_pixels->data() : nullptr; }
    glm::u8vec4 pixel(int x, int y) const;  // {0,0,0,0} when the CPU copy is gone
    // Bumped by every content change, so that a renderer knows to upload again.
    std::uint64_t revision() const { return m_revision; }

    // ---- Renderer side ------------------------------------------------------------------
    GpuTexture* gpu() const { return m_gpu.get(); }
    std::uint64_t gpu_revision() const { return m_gpu_revision; }
    // The renderer's copy of revision(); the CPU pixels go back to their pool.
    void set_uploaded(std::unique_ptr<GpuTexture> gpu);

private:
    void set_pixels(int width, int height, Pixels pixels);

    int m_width { 1 };
    int m_height { 1 };
    WrapMode m_wrap { WrapMode::Repeat };
    FilterMode m_filter { FilterMode::Bilinear };
    Pixels m_pixels;
    bool m_placeholder { false };
    std::uint64_t m_revision { 1 };
    std::unique_ptr<GpuTexture> m_gpu;
    std::uint64_t m_gpu_revision { 0 };
};

// The decode options of the current engine (its face-size cap and pixel pool).
DecodeOptions current_decode_options();

} // namespace engine::gfx
