#pragma once
// One view's six faces in memory, and the ZIP archive that carries a view to the app:
// entries "VIEW_<id>/face0<ext>" .. "VIEW_<id>/face5<ext>" and nothing else, stored without
// compression (face images do not compress).
//   read_views         a folder of faces, a folder of VIEW_* folders, or a ZIP of VIEW_* folders
//   write_view_archive the archive for one view id, written atomically
//   read_view_archive  the faces back out of such an archive
#include "Failure.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

struct ViewFaces {
    std::array<std::string, 6> faces;  // the bytes of face0 .. face5
    std::string extension;             // ".jpg" or ".png", the same for all six
    std::string source;                // where the faces came from, for messages
};

inline constexpr std::uintmax_t max_face_bytes = 64u << 20;

[[nodiscard]] std::expected<std::vector<ViewFaces>, Failure> read_views(const std::filesystem::path& source);
[[nodiscard]] std::expected<void, Failure> write_view_archive(const std::filesystem::path& file, std::int64_t view_id,
                                                              const ViewFaces& view);
[[nodiscard]] std::expected<ViewFaces, Failure> read_view_archive(const std::filesystem::path& file);
