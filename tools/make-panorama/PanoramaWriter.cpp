// The one file of the generator that speaks libzip.
#include "PanoramaWriter.h"

#include "EquirectCutter.h"

#include "app/viewer/FaceSlots.h"
#include "engine/gfx/CubeFaces.h"
#include "engine/gfx/Image.h"
#include "engine/platform/Files.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <thread>
#include <vector>

namespace tools {

namespace fs = std::filesystem;

// The id becomes part of a folder name and of archive entry names, so dots and path separators are
// refused: "../a" fails on its first character.
bool valid_view_id(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    // Read as unsigned because isalnum is undefined for negative values, which a plain char may
    // hold for non-ASCII bytes.
    for (unsigned char c : id)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

std::string face_extension(FaceFormat format) { return format == FaceFormat::Jpeg ? ".jpg" : ".png"; }

namespace {
std::uint8_t add_grain(std::uint8_t value, std::uint32_t hash, int grain) {
    // Maps the hash to -grain..grain. With grain 3 there are seven values: hash 12 gives 12 % 7 -
    // 3 = 2. The sum is done in int and clamped, so bright and dark pixels do not wrap around.
    const int noise = static_cast<int>(hash % static_cast<std::uint32_t>(2 * grain + 1)) - grain;
    return static_cast<std::uint8_t>(std::clamp(value + noise, 0, 255));
}

// The room's colour over the square of side `extent` whose top-left corner is (u, v) on a face (or
// on any surface `direction` maps): the mean of samples x samples points spread over it.
template <class Direction>
glm::u8vec3 room_colour(const SyntheticRoom& room, Direction direction, float u, float v, float extent, int samples) {
    // A single sample is taken at the centre of the square, the same point the grid below would
    // give for samples = 1.
    if (samples <= 1) return room.sample(direction(u + 0.5f * extent, v + 0.5f * extent)).colour;
    const float sub = extent / static_cast<float>(samples);
    glm::vec3 sum(0);
    for (int j = 0; j < samples; ++j)
        for (int i = 0; i < samples; ++i)
            sum += glm::vec3(room.sample(direction(u + (static_cast<float>(i) + 0.5f) * sub, v + (static_cast<float>(j) + 0.5f) * sub)).colour);
    // The half rounds the later truncation. The mean cannot exceed 255, so the largest value is
    // 255.5 and still fits a byte without a clamp.
    const glm::vec3 mean = sum / static_cast<float>(samples * samples) + 0.5f;
    return glm::u8vec3(mean);
}

std::vector<std::uint8_t> render_face(const SyntheticRoom& room, const engine::gfx::CubeSideFrame& frame, const PanoramaOptions& options,
                                      std::uint32_t face) {
    const int size = options.size, grain = options.grain;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    const float inv = 1.0f / static_cast<float>(size);
    auto direction = [&frame](float u, float v) { return engine::gfx::cube_face_direction(frame, u, v); };
    for (int y = 0; y < size; ++y) {
        std::uint8_t* row = rgba.data() + static_cast<std::size_t>(y) * size * 4;
        const float v = static_cast<float>(y) * inv;
        for (int x = 0; x < size; ++x) {
            // u and v name the pixel's top-left corner; room_colour moves to the sample points
            // inside it.
            const float u = static_cast<float>(x) * inv;
            const glm::u8vec3 colour = room_colour(room, direction, u, v, inv, options.samples);
            row[x * 4 + 0] = colour.x;
            row[x * 4 + 1] = colour.y;
            row[x * 4 + 2] = colour.z;
            row[x * 4 + 3] = 255;
            if (grain > 0) {
                // The noise depends on the pixel, the face number and nothing else, so a repeated
                // run gives identical bytes whatever order the threads run in. Unsigned arithmetic
                // lets the products wrap without undefined behaviour.
                std::uint32_t h = (static_cast<std::uint32_t>(y) * 73856093u) ^ (static_cast<std::uint32_t>(x) * 19349663u) ^ (face * 83492791u);
                // Folds the high bits into the low ones, which weigh most in the remainder
                // add_grain takes.
                h ^= h >> 13;
                h *= 0x5bd1e995u;
                h ^= h >> 15;
                // Shifts of 0, 8 and 16 start each channel at a different part of the hash, so the
                // grain is coloured and not just lighter or darker.
                for (int c = 0; c < 3; ++c) row[x * 4 + c] = add_grain(row[x * 4 + c], h >> (c * 8), grain);
            }
        }
    }
    return rgba;
}

// quality matters for JPEG alone; PNG output is lossless.
std::expected<std::string, WriteError> encode_face(const std::vector<std::uint8_t>& rgba, int size, FaceFormat format, int quality) {
    auto bytes = format == FaceFormat::Jpeg ? engine::gfx::encode_jpeg(rgba.data(), size, size, quality)
                                            : engine::gfx::encode_png(rgba.data(), size, size);
    if (!bytes) return std::unexpected(WriteError { bytes.error().message });
    return std::move(*bytes);
}

std::expected<void, WriteError> write_encoded_faces(const fs::path& folder, const std::array<std::string, 6>& faces, FaceFormat format) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Tests the error code and not the return value, which is also false when the folder already
    // exists.
    if (ec) return std::unexpected(WriteError { "cannot create " + folder.string() + ": " + ec.message() });
    for (std::size_t k = 0; k < 6; ++k) {
        const fs::path file = folder / ("face" + std::to_string(k) + face_extension(format));
        // Each file is replaced as a whole, but the six are separate writes: a failure at face 3
        // returns with faces 0 to 2 already in place.
        if (auto written = engine::write_file_atomic(file, faces[k]); !written)
            return std::unexpected(WriteError { written.error().message });
    }
    return {};
}

std::string room_label(const std::string& id, const PanoramaOptions& options) {
    return options.label.empty() ? "VIEW " + id : options.label;
}

} // namespace

std::expected<std::array<std::string, 6>, WriteError> render_faces(const std::string& id, const PanoramaOptions& options) {
    if (!valid_view_id(id)) return std::unexpected(WriteError { "invalid view id '" + id + "' (letters, digits, - and _)" });
    // At the upper limit the raw pixels take 16384 x 16384 x 4 bytes, 1 GiB per face, and the six
    // faces are rendered at the same time.
    if (options.size < 1 || options.size > 16384) return std::unexpected(WriteError { "face size must be 1 to 16384" });
    // This is per axis, so 16 means 256 room samples for each pixel.
    if (options.samples < 1 || options.samples > 16) return std::unexpected(WriteError { "samples must be 1 to 16" });
    // One room serves all six threads; it is const, so they only read it.
    const SyntheticRoom room(options.seed, room_label(id, options));
    std::array<std::string, 6> encoded;
    std::array<std::string, 6> errors;
    {
        // Each worker writes to its own index of encoded or errors, so no lock is needed. The
        // closing scope joins them before the errors are looked at.
        std::vector<std::jthread> workers;
        for (std::size_t k = 0; k < 6; ++k)
            workers.emplace_back([&, k] {
                // The slot table decides which side of the cube file number k shows, the same
                // table EquirectCutter uses, so both kinds of view are laid out alike.
                const auto frame = engine::gfx::cube_side_for_slot(app::face_slots[k]);
                const auto rgba = render_face(room, *frame, options, static_cast<std::uint32_t>(k));
                auto bytes = encode_face(rgba, options.size, options.format, options.quality);
                if (bytes) encoded[k] = std::move(*bytes);
                else errors[k] = bytes.error().message;
            });
    }
    // A worker cannot return an error to the caller, so messages are collected and the one with
    // the lowest face number is reported.
    for (const std::string& e : errors)
        if (!e.empty()) return std::unexpected(WriteError { e });
    return encoded;
}

std::expected<fs::path, WriteError> write_view(const fs::path& out_dir, const std::string& id, const PanoramaOptions& options) {
    // Rendering and encoding finish before the folder is created, so invalid options or a failed
    // encode leave the disk untouched.
    auto faces = render_faces(id, options);
    if (!faces) return std::unexpected(faces.error());
    const fs::path folder = out_dir / ("VIEW_" + id);
    if (auto written = write_encoded_faces(folder, *faces, options.format); !written) return std::unexpected(written.error());
    return folder;
}

namespace {
struct ZipCloser {
    // Drops the archive without writing it. This is what runs on every early return after the
    // archive has been opened.
    void operator()(zip_t* z) const { zip_discard(z); }
};
} // namespace

std::expected<void, WriteError> write_archive(const fs::path& zip_file, const std::string& id, const PanoramaOptions& options) {
    auto faces = render_faces(id, options);
    if (!faces) return std::unexpected(faces.error());
    // Built beside the target so that the final rename stays within one folder and a half-written
    // archive never bears the target's name.
    const fs::path temp = zip_file.string() + ".part";
    int error = 0;
    // Truncation makes libzip ignore the contents of a .part file left by an earlier run.
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) return std::unexpected(WriteError { "cannot create " + temp.string() });
    for (std::size_t k = 0; k < 6; ++k) {
        const std::string name = "VIEW_" + id + "/face" + std::to_string(k) + face_extension(options.format);
        // The last argument, 0, leaves the buffer with the caller: libzip neither copies nor frees
        // it and reads it during zip_close. faces must therefore stay alive and unchanged until
        // then.
        zip_source_t* source = zip_source_buffer(archive.get(), (*faces)[k].data(), (*faces)[k].size(), 0);
        if (!source) return std::unexpected(WriteError { "cannot add " + name });
        const zip_int64_t index = zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // The archive takes over the source only when the add succeeds; after a failure it
            // still belongs to this function.
            zip_source_free(source);
            return std::unexpected(WriteError { "cannot add " + name + ": " + zip_strerror(archive.get()) });
        }
        // The stored method is applied to PNG faces too, whose data is already compressed.
        zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);  // JPEG won't shrink
    }
    // The entries are read and written here, so disk errors surface at this point and not in the
    // loop. A failed close leaves the archive open, which is why its error text can still be read
    // and the deleter still has to discard it.
    if (zip_close(archive.get()) != 0)
        return std::unexpected(WriteError { "cannot write " + temp.string() + ": " + zip_strerror(archive.get()) });
    // A successful close has freed the handle, so the deleter must not touch it again.
    archive.release();
    std::error_code ec;
    fs::rename(temp, zip_file, ec);
    if (ec) return std::unexpected(WriteError { "cannot move the archive into place: " + ec.message() });
    return {};
}

std::vector<std::uint8_t> render_equirect(const SyntheticRoom& room, int width, int samples) {
    const int height = width / 2;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // Works in image pixels, unlike the 0 to 1 face coordinates of render_face, so the extent
    // passed to room_colour below is 1.
    auto direction = [width, height](float x, float y) { return equirect_direction(x, y, width, height); };
    std::vector<std::jthread> workers;
    // hardware_concurrency may report 0 when it does not know; the clamp then gives one thread.
    const int bands = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    for (int band = 0; band < bands; ++band)
        workers.emplace_back([&, band] {
            // Rows are dealt out in turn: with 4 bands, band 1 takes rows 1, 5, 9 and so on. Every
            // row has one owner, so the threads share the buffer without locking, and each gets
            // rows from the whole height of the picture.
            for (int y = band; y < height; y += bands)
                for (int x = 0; x < width; ++x) {
                    const glm::u8vec3 c = room_colour(room, direction, static_cast<float>(x), static_cast<float>(y), 1.0f, samples);
                    std::uint8_t* out = rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
                    out[0] = c.x;
                    out[1] = c.y;
                    out[2] = c.z;
                    out[3] = 255;
                }
        });
    // Joins the threads before the return. Waiting for the vector's destructor would be too late,
    // as rgba could be moved out while rows are still being written.
    workers.clear();
    return rgba;
}

std::expected<void, WriteError> write_equirect(const fs::path& file, const std::string& id, const PanoramaOptions& options, int width) {
    // An even width makes width / 2 an exact 2:1 height, and from 2 upwards there is at least one
    // row.
    if (width < 2 || width > 32768 || width % 2 != 0) return std::unexpected(WriteError { "width must be an even number from 2 to 32768" });
    if (options.samples < 1 || options.samples > 16) return std::unexpected(WriteError { "samples must be 1 to 16" });
    // The id is used for nothing but the label here, so it does not go through valid_view_id.
    const SyntheticRoom room(options.seed, room_label(id, options));
    const auto rgba = render_equirect(room, width, options.samples);
    auto bytes = options.format == FaceFormat::Jpeg ? engine::gfx::encode_jpeg(rgba.data(), width, width / 2, options.quality)
                                                    : engine::gfx::encode_png(rgba.data(), width, width / 2);
    if (!bytes) return std::unexpected(WriteError { bytes.error().message });
    if (auto written = engine::write_file_atomic(file, *bytes); !written) return std::unexpected(WriteError { written.error().message });
    return {};
}

std::expected<int, WriteError> write_view_from_equirect(const fs::path& image_file, const fs::path& out_dir, const EquirectOptions& options) {
    auto bytes = engine::read_file(image_file);
    if (!bytes) return std::unexpected(WriteError { bytes.error().message });
    // Decided by the bytes and not by the file's extension; the result also sets the default
    // output format below.
    const engine::gfx::ImageFormat source_format = engine::gfx::sniff_format(*bytes);
    if (source_format == engine::gfx::ImageFormat::Unknown)
        return std::unexpected(WriteError { image_file.string() + " is neither a JPEG nor a PNG image" });
    auto image = engine::gfx::decode_image(*bytes, { .max_size = max_equirect_width });
    if (!image) return std::unexpected(WriteError { image_file.string() + ": " + image.error().message });
    // cut_equirect tests the shape too; doing it here puts the file's name in the message and
    // comes before a face size is derived from the width.
    if (!is_equirect_shape(image->width, image->height))
        return std::unexpected(WriteError { image_file.string() + " is not a 2:1 equirectangular image (" + std::to_string(image->width) +
                                            "x" + std::to_string(image->height) + ")" });
    // A size given by the caller is not checked here; cut_equirect refuses it when it is outside 1
    // to 16384.
    const int size = options.size.value_or(default_face_size(image->width));
    const FaceFormat format = options.format.value_or(source_format == engine::gfx::ImageFormat::Png ? FaceFormat::Png : FaceFormat::Jpeg);
    auto faces = cut_equirect(*image, size);
    if (!faces) return std::unexpected(WriteError { faces.error().message });
    std::array<std::string, 6> encoded;
    // All six faces are encoded before the first is written, so an encoding error leaves the
    // output folder as it was.
    for (std::size_t k = 0; k < 6; ++k) {
        auto face = encode_face((*faces)[k], size, format, options.quality);
        if (!face) return std::unexpected(face.error());
        encoded[k] = std::move(*face);
    }
    // out_dir is itself the view's folder: the faces go straight into it, whereas write_view adds
    // a VIEW_ folder below its own out_dir.
    if (auto written = write_encoded_faces(out_dir, encoded, format); !written) return std::unexpected(written.error());
    // Tells the caller which size was used, which it cannot know when the default was taken.
    return size;
}

} // namespace tools
