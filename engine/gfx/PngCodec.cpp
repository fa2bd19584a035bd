// The one file that speaks libpng.
#include "engine/gfx/Image.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace engine::gfx {

// Goes by the leading bytes, not by a file name. Each length test comes before the bytes are read,
// so shorter input falls through to Unknown.
ImageFormat sniff_format(std::string_view bytes) {
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF)
        return ImageFormat::Jpeg;
    if (bytes.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0)
        return ImageFormat::Png;
    return ImageFormat::Unknown;
}

// Picks the decoder from the content, so a JPEG stored under a PNG name still decodes. Empty input
// is caught first to give it a message of its own.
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
    // libpng expects the struct zeroed apart from the version, which its calls check before doing
    // anything else.
    PngImage() {
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    // Frees whatever libpng still holds when a function returns between the begin and finish
    // calls, as the size check in decode_png does.
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};
} // namespace

std::expected<Image, ImageError> decode_png(std::string_view bytes, const DecodeOptions& options) {
    PngImage png;
    // Reads only the header; the pixels are decoded by png_image_finish_read below.
    if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()))
        return std::unexpected(ImageError { std::string("not a PNG image: ") + png.image.message });
    const int width = static_cast<int>(png.image.width), height = static_cast<int>(png.image.height);
    // Checked before any pixel memory is taken. Unlike decode_jpeg, there is no reduced-scale
    // decoding here, so a picture over the cap on either side is refused: with max_size 4096,
    // 4097x10 fails.
    if (width > options.max_size || height > options.max_size)
        return std::unexpected(ImageError { "PNG image " + std::to_string(width) + "x" + std::to_string(height) +
                                            " is larger than " + std::to_string(options.max_size) });
    // Begin has filled in the file's own format; overwriting it makes libpng convert palette, grey
    // or 16-bit pixels to 8-bit RGBA. It has to come before PNG_IMAGE_SIZE, which depends on it:
    // 100x50 then needs 20000 bytes.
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

namespace {
std::expected<std::string, ImageError> encode_png_small(const std::uint8_t* rgba, int width, int height) {
    PngImage png;
    png.image.width = static_cast<png_uint_32>(width);
    png.image.height = static_cast<png_uint_32>(height);
    png.image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // A null buffer makes this call only report the size needed; the second call writes into a
    // string of that size.
    if (!png_image_write_to_memory(&png.image, nullptr, &size, 0, rgba, 0, nullptr))
        return std::unexpected(ImageError { std::string("PNG encode failed: ") + png.image.message });
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&png.image, bytes.data(), &size, 0, rgba, 0, nullptr))
        return std::unexpected(ImageError { std::string("PNG encode failed: ") + png.image.message });
    // The second call sets size to the bytes it really wrote, so the string is cut to that.
    bytes.resize(size);
    return bytes;
}

// libpng's full interface, for the settings the simplified one does not offer. Errors arrive
// through longjmp, so nothing with a destructor lives between setjmp and the calls that may fail.
std::expected<std::string, ImageError> encode_png_fast(const std::uint8_t* rgba, int width, int height) {
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    bool opaque = true;
    // Looks at the alpha bytes, at 3, 7, 11 and so on, and stops at the first that is not 255. One
    // such pixel is enough to keep the alpha channel for the whole picture.
    for (std::size_t i = 3; opaque && i < stride * static_cast<std::size_t>(height); i += 4) opaque = rgba[i] == 255;
    std::string bytes;
    std::vector<png_const_bytep> rows(static_cast<std::size_t>(height));
    // The rows point into the caller's pixels, so nothing is copied and rgba must stay valid until
    // the write ends.
    for (int y = 0; y < height; ++y) rows[static_cast<std::size_t>(y)] = rgba + static_cast<std::size_t>(y) * stride;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers both failures, since info is also null when png is; png_destroy_write_struct accepts
    // a null png.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::unexpected(ImageError { "PNG encode failed: out of memory" });
    }
    // Returns 0 at first; an error in a later libpng call jumps back here with a nonzero value.
    // bytes and rows were built before this point, so the return destroys them normally.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::unexpected(ImageError { "PNG encode failed" });
    }
    // libpng delivers the file in pieces, and each is appended to bytes, which the callback
    // reaches through the io pointer because a C callback cannot capture.
    png_set_write_fn(png, &bytes,
                     [](png_structp p, png_bytep data, png_size_t n) {
                         static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
                     },
                     nullptr);
    // Level 1 is zlib's fastest compression. Fixing one filter, which stores differences from the
    // pixel to the left, spares libpng from trying several on each row.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The header now promises three channels while the rows still have four bytes per pixel: 10 20
    // 30 255 is written as 10 20 30.
    if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);  // the rows' alpha bytes are dropped
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}
} // namespace

std::expected<std::string, ImageError> encode_png(const std::uint8_t* rgba, int width, int height,
                                                  PngCompression compression) {
    // Both encoders rely on this: they cast the sides to unsigned types and size their buffers
    // from them.
    if (width <= 0 || height <= 0) return std::unexpected(ImageError { "PNG encode failed: empty image" });
    return compression == PngCompression::Fast ? encode_png_fast(rgba, width, height)
                                               : encode_png_small(rgba, width, height);
}

} // namespace engine::gfx
