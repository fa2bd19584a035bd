// The one file of the generator that speaks libzip.
#include "PanoramaWriter.h"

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

bool valid_view_id(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (unsigned char c : id)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

std::string face_extension(FaceFormat format) { return format == FaceFormat::Jpeg ? ".jpg" : ".png"; }

namespace {
std::uint8_t add_grain(std::uint8_t value, std::uint32_t hash, int grain) {
    const int noise = static_cast<int>(hash % static_cast<std::uint32_t>(2 * grain + 1)) - grain;
    return static_cast<std::uint8_t>(std::clamp(value + noise, 0, 255));
}

std::vector<std::uint8_t> render_face(const SyntheticRoom& room, const engine::gfx::CubeSideFrame& frame, int size,
                                      int grain, std::uint32_t face) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    const float inv = 1.0f / static_cast<float>(size);
    for (int y = 0; y < size; ++y) {
        std::uint8_t* row = rgba.data() + static_cast<std::size_t>(y) * size * 4;
        const float v = (static_cast<float>(y) + 0.5f) * inv;
        for (int x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) * inv;
            const RoomSample s = room.sample(engine::gfx::cube_face_direction(frame, u, v));
            row[x * 4 + 0] = s.colour.x;
            row[x * 4 + 1] = s.colour.y;
            row[x * 4 + 2] = s.colour.z;
            row[x * 4 + 3] = 255;
            if (grain > 0) {
                std::uint32_t h = (static_cast<std::uint32_t>(y) * 73856093u) ^ (static_cast<std::uint32_t>(x) * 19349663u) ^ (face * 83492791u);
                h ^= h >> 13;
                h *= 0x5bd1e995u;
                h ^= h >> 15;
                for (int c = 0; c < 3; ++c) row[x * 4 + c] = add_grain(row[x * 4 + c], h >> (c * 8), grain);
            }
        }
    }
    return rgba;
}
} // namespace

std::expected<std::array<std::string, 6>, WriteError> render_faces(const std::string& id, const PanoramaOptions& options) {
    if (!valid_view_id(id)) return std::unexpected(WriteError { "invalid view id '" + id + "' (letters, digits, - and _)" });
    if (options.size < 1 || options.size > 16384) return std::unexpected(WriteError { "face size must be 1 to 16384" });
    const SyntheticRoom room(options.seed, options.label.empty() ? "VIEW " + id : options.label);
    std::array<std::string, 6> encoded;
    std::array<std::string, 6> errors;
    {
        std::vector<std::jthread> workers;
        for (std::size_t k = 0; k < 6; ++k)
            workers.emplace_back([&, k] {
                const auto frame = engine::gfx::cube_side_for_slot(app::face_slots[k]);
                const auto rgba = render_face(room, *frame, options.size, options.grain, static_cast<std::uint32_t>(k));
                auto bytes = options.format == FaceFormat::Jpeg
                                 ? engine::gfx::encode_jpeg(rgba.data(), options.size, options.size, options.quality)
                                 : engine::gfx::encode_png(rgba.data(), options.size, options.size);
                if (bytes) encoded[k] = std::move(*bytes);
                else errors[k] = bytes.error().message;
            });
    }
    for (const std::string& e : errors)
        if (!e.empty()) return std::unexpected(WriteError { e });
    return encoded;
}

std::expected<fs::path, WriteError> write_view(const fs::path& out_dir, const std::string& id, const PanoramaOptions& options) {
    auto faces = render_faces(id, options);
    if (!faces) return std::unexpected(faces.error());
    const fs::path folder = out_dir / ("VIEW_" + id);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(WriteError { "cannot create " + folder.string() + ": " + ec.message() });
    for (std::size_t k = 0; k < 6; ++k) {
        const fs::path file = folder / ("face" + std::to_string(k) + face_extension(options.format));
        if (auto written = engine::write_file_atomic(file, (*faces)[k]); !written)
            return std::unexpected(WriteError { written.error().message });
    }
    return folder;
}

namespace {
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
} // namespace

std::expected<void, WriteError> write_archive(const fs::path& zip_file, const std::string& id, const PanoramaOptions& options) {
    auto faces = render_faces(id, options);
    if (!faces) return std::unexpected(faces.error());
    const fs::path temp = zip_file.string() + ".part";
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) return std::unexpected(WriteError { "cannot create " + temp.string() });
    for (std::size_t k = 0; k < 6; ++k) {
        const std::string name = "VIEW_" + id + "/face" + std::to_string(k) + face_extension(options.format);
        zip_source_t* source = zip_source_buffer(archive.get(), (*faces)[k].data(), (*faces)[k].size(), 0);
        if (!source) return std::unexpected(WriteError { "cannot add " + name });
        const zip_int64_t index = zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            return std::unexpected(WriteError { "cannot add " + name + ": " + zip_strerror(archive.get()) });
        }
        zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);  // JPEG won't shrink
    }
    if (zip_close(archive.get()) != 0)
        return std::unexpected(WriteError { "cannot write " + temp.string() + ": " + zip_strerror(archive.get()) });
    archive.release();
    std::error_code ec;
    fs::rename(temp, zip_file, ec);
    if (ec) return std::unexpected(WriteError { "cannot move the archive into place: " + ec.message() });
    return {};
}

} // namespace tools
