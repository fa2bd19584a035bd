// The one file that speaks TurboJPEG.
#include "engine/gfx/Image.h"

#include <turbojpeg.h>

#include <memory>
#include <optional>

namespace engine::gfx {

namespace {
// Lets unique_ptr release the handle, so the early returns in the functions below need no cleanup
// of their own.
struct TjDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

// Copies the text out, because it belongs to the handle, which the caller destroys on return.
std::string tj_message(void* handle) { return tjGetErrorStr2(handle); }

// The largest DCT scaling factor (1, 1/2, 1/4, 1/8) that brings both sides within max_size.
std::optional<tjscalingfactor> fitting_scale(int width, int height, int max_size) {
    // Goes from full size down, so the first match is the largest. TJSCALED rounds up: with
    // max_size 4096, 10000x5000 fails at 1 and at 1/2 (5000 wide) and fits at 1/4 as 2500x1250.
    for (int denom : { 1, 2, 4, 8 }) {
        tjscalingfactor f { 1, denom };
        if (TJSCALED(width, f) <= max_size && TJSCALED(height, f) <= max_size) return f;
    }
    return std::nullopt;
}
} // namespace

std::expected<Image, ImageError> decode_jpeg(std::string_view bytes, const DecodeOptions& options) {
    TjHandle handle(tjInitDecompress());
    if (!handle) return std::unexpected(ImageError { "cannot start the JPEG decoder" });
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, bytes.size(), &width, &height, &subsamp, &colorspace) != 0)
        return std::unexpected(ImageError { "not a JPEG image: " + tj_message(handle.get()) });
    if (width <= 0 || height <= 0) return std::unexpected(ImageError { "JPEG image has no pixels" });
    auto fitting = fitting_scale(width, height, options.max_size);
    if (!fitting)
        return std::unexpected(ImageError { "JPEG image " + std::to_string(width) + "x" + std::to_string(height) +
                                            " is too large even at 1/8 scale" });
    tjscalingfactor scale = *fitting;
    // With a fit size given, takes the smallest scale that still covers it, trying 1/8 first and
    // never exceeding the fitting scale. For 4000x2000, a cap of 4096 and a fit of 900x400, 1/8
    // gives 500x250, which is too small, and 1/4 gives 1000x500, which is taken. A fit side of 0
    // passes at any scale; if nothing covers the fit, the fitting scale stays.
    if (options.fit_width > 0 || options.fit_height > 0)
        for (int denom : { 8, 4, 2 }) {
            const tjscalingfactor f { 1, denom };
            if (denom >= fitting->denom && TJSCALED(width, f) >= options.fit_width &&
                TJSCALED(height, f) >= options.fit_height) {
                scale = f;
                break;
            }
        }
    Image image;
    image.width = TJSCALED(width, scale);
    image.height = TJSCALED(height, scale);
    // Only a reduction that the cap itself forced gets a note: 10000x5000 under 4096 has one at
    // 1/4, but none if the fit size takes it on to 1/8.
    if (scale.denom != 1 && scale.denom == fitting->denom && fitting->denom != 1)
        image.note = "Image " + std::to_string(width) + "x" + std::to_string(height) + " is larger than " +
                     std::to_string(options.max_size) + "; decoded at 1/" + std::to_string(scale.denom) + " scale";
    const std::size_t size = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
    image.pixels = options.pool ? options.pool->acquire(size) : PixelPool::unpooled(size);
    // The decoder derives its scale from the width and height passed in, so these have to be the
    // TJSCALED values. A pitch of 0 means rows without padding, which matches size.
    if (tjDecompress2(handle.get(), data, bytes.size(), image.pixels->data(), image.width, 0, image.height, TJPF_RGBA,
                      TJFLAG_FASTDCT) != 0) {
        // A warning (a truncated file, for instance) still leaves a picture worth showing.
        if (tjGetErrorCode(handle.get()) != TJERR_WARNING)
            return std::unexpected(ImageError { "JPEG decode failed: " + tj_message(handle.get()) });
    }
    return image;
}

std::expected<std::string, ImageError> encode_jpeg(const std::uint8_t* rgba, int width, int height, int quality) {
    TjHandle handle(tjInitCompress());
    if (!handle) return std::unexpected(ImageError { "cannot start the JPEG encoder" });
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    // With out null the library allocates the buffer, and tjFree has to release it; hence the copy
    // into a string and a free on both paths.
    if (tjCompress2(handle.get(), rgba, width, 0, height, TJPF_RGBA, &out, &out_size, TJSAMP_420, quality,
                    TJFLAG_FASTDCT) != 0) {
        tjFree(out);
        return std::unexpected(ImageError { "JPEG encode failed: " + tj_message(handle.get()) });
    }
    std::string bytes(reinterpret_cast<const char*>(out), out_size);
    tjFree(out);
    return bytes;
}

} // namespace engine::gfx
