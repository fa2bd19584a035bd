// The one file that speaks libpng.
#include "engine/gfx/Image.h"

#include <png.h>

#include <cstring>

namespace engine::gfx {

ImageFormat sniff_format(std::string_view bytes) {
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF)
        return ImageFormat::Jpeg;
    if (bytes.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0)
        return ImageFormat::Png;
    return ImageFormat::Unknown;
}

std::expected<Image, ImageError> decode_image(std::string_view bytes, const DecodeOptions& options) {
    if (bytes.empty()) return std::unexpected(ImageError { "empty image file" });
    switch (sniff_format(bytes)) {
    case ImageFormat::Jpeg: return decode_jpeg(bytes, options);
    case ImageFormat::Png: return decode_png(bytes, options);
    case ImageFormat::Unknown: break;
    }
    return std::unexpected(ImageError { "neither a PNG nor a JPEG image" });
}

namespace {
// png_image's simplified API: one struct, freed by png_image_free.
struct PngImage {
    png_image image {};
    PngImage() {
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};
} // namespace

std::expected<Image, ImageError> decode_png(std::string_view bytes, const DecodeOptions& options) {
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()))
        return std::unexpected(ImageError { std::string("not a PNG image: ") + png.image.message });
    const int width = static_cast<int>(png.image.width), height = static_cast<int>(png.image.height);
    if (width > options.max_size || height > options.max_size)
        return std::unexpected(ImageError { "PNG image " + std::to_string(width) + "x" + std::to_string(height) +
                                            " is larger than " + std::to_string(options.max_size) });
    png.image.format = PNG_FORMAT_RGBA;
    Image image;
    image.width = width;
    image.height = height;
    const std::size_t size = PNG_IMAGE_SIZE(png.image);
    image.pixels = options.pool ? options.pool->acquire(size) : PixelPool::unpooled(size);
    if (!png_image_finish_read(&png.image, nullptr, image.pixels->data(), 0, nullptr))
        return std::unexpected(ImageError { std::string("PNG decode failed: ") + png.image.message });
    return image;
}

std::expected<std::string, ImageError> encode_png(const std::uint8_t* rgba, int width, int height) {
    PngImage png;
    png.image.width = static_cast<png_uint_32>(width);
    png.image.height = static_cast<png_uint_32>(height);
    png.image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png.image, nullptr, &size, 0, rgba, 0, nullptr))
        return std::unexpected(ImageError { std::string("PNG encode failed: ") + png.image.message });
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&png.image, bytes.data(), &size, 0, rgba, 0, nullptr))
        return std::unexpected(ImageError { std::string("PNG encode failed: ") + png.image.message });
    bytes.resize(size);
    return bytes;
}

} // namespace engine::gfx
