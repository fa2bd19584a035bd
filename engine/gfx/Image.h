#pragma once
// Decoding PNG and JPEG bytes into RGBA8 images (row 0 at the top), and writing PNG files.
// Pure functions, safe on worker threads; the caller logs what the result carries.

#include "engine/gfx/PixelPool.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine::gfx {

struct DecodeOptions {
    // Images wider or taller than this are reduced (JPEG, by DCT scaling) or refused (PNG).
    int max_size { 4096 };
    PixelPool* pool { nullptr };  // where the pixels come from; nullptr: a fresh buffer
    // When set, a JPEG is decoded at the smallest DCT scale (1/8 up to 1) that still covers
    // this many pixels on each side: a picture shown small is never decoded at full size.
    int fit_width { 0 };
    int fit_height { 0 };
};

struct Image {
    int width { 0 };
    int height { 0 };
    Pixels pixels;     // width * height * 4 bytes
    std::string note;  // set when the image was reduced to fit, for one log line
};

struct ImageError {
    std::string message;
};

enum class ImageFormat { Unknown, Jpeg, Png };
ImageFormat sniff_format(std::string_view bytes);

[[nodiscard]] std::expected<Image, ImageError> decode_image(std::string_view bytes, const DecodeOptions& options = {});
[[nodiscard]] std::expected<Image, ImageError> decode_jpeg(std::string_view bytes, const DecodeOptions& options);
[[nodiscard]] std::expected<Image, ImageError> decode_png(std::string_view bytes, const DecodeOptions& options);

// PNG encoding of RGBA8 rows (row 0 at the top).
[[nodiscard]] std::expected<std::string, ImageError> encode_png(const std::uint8_t* rgba, int width, int height);
// JPEG encoding (for the sample generator and benchmarks); quality 1..100.
[[nodiscard]] std::expected<std::string, ImageError> encode_jpeg(const std::uint8_t* rgba, int width, int height,
                                                                 int quality);

} // namespace engine::gfx
