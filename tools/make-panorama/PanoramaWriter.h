#pragma once
// Renders the six faces of a synthetic room (face k for the skybox slot the viewer binds it to)
// and writes them as a view folder, a view archive (ZIP with VIEW_<id>/ inside) or a project.

#include "SyntheticRoom.h"

#include <array>
#include <expected>
#include <filesystem>
#include <string>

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

} // namespace tools
