#pragma once
// Renders the six faces of a synthetic room (face k for the skybox slot the viewer binds it to)
// and writes them as a view folder, a view archive (ZIP with VIEW_<id>/ inside) or a project;
// renders the room as an equirectangular image; cuts such an image into a view folder.

#include "SyntheticRoom.h"

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tools {

enum class FaceFormat { Jpeg, Png };

struct PanoramaOptions {
    int size { 2048 };
    FaceFormat format { FaceFormat::Jpeg };
    int quality { 85 };
    std::uint32_t seed { 1 };
    std::string label;  // empty: "VIEW <id>"
    // Per-pixel noise of up to this many levels, so that faces compress and decode like
    // photographs (benchmarks); 0 keeps the room's colours exact.
    int grain { 0 };
    // Samples per pixel along each axis, averaged: more than 1 smooths the edges of letters and
    // tiles the way a renderer's anti-aliasing does (1 keeps every pixel a colour of the room).
    int samples { 1 };
};

// The widest equirectangular image that can be cut (wider JPEGs are reduced on decoding).
inline constexpr int max_equirect_width = 16384;

struct EquirectOptions {
    std::optional<int> size;          // face size; absent: default_face_size of the image width
    std::optional<FaceFormat> format; // absent: that of the image
    int quality { 85 };
};

struct WriteError {
    std::string message;
};

// A view id is used in a folder name: letters, digits, '-' and '_' only.
bool valid_view_id(const std::string& id);
std::string face_extension(FaceFormat format);

// The six encoded faces of one view, face0 first.
std::expected<std::array<std::string, 6>, WriteError> render_faces(const std::string& id, const PanoramaOptions& options);

std::expected<std::filesystem::path, WriteError> write_view(const std::filesystem::path& out_dir, const std::string& id,
                                                            const PanoramaOptions& options);
std::expected<void, WriteError> write_archive(const std::filesystem::path& zip_file, const std::string& id,
                                              const PanoramaOptions& options);

// The room as a width x width/2 equirectangular image (RGBA, row 0 at the top; EquirectCutter.h
// has the layout), and written as a JPEG or PNG file.
std::vector<std::uint8_t> render_equirect(const SyntheticRoom& room, int width, int samples);
std::expected<void, WriteError> write_equirect(const std::filesystem::path& file, const std::string& id, const PanoramaOptions& options,
                                               int width);

// Cuts a 2:1 equirectangular JPEG or PNG into face0..face5 in out_dir (made when missing);
// gives the face size used.
std::expected<int, WriteError> write_view_from_equirect(const std::filesystem::path& image_file, const std::filesystem::path& out_dir,
                                                        const EquirectOptions& options);

} // namespace tools
