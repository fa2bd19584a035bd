#pragma once
// Writes small ZIP archives byte by byte for tests, so that an archive can hold what no
// well-behaved writer produces: duplicate names, traversal names, symlinks, lying sizes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace app::testing {

struct ZipItem {
    std::string name;
    std::string content;
    bool deflate { false };
    std::optional<std::uint32_t> unix_mode;   // external attributes, e.g. 0120777 for a symlink
    std::optional<std::uint32_t> stated_size; // uncompressed size written to the headers
};

// The archive's bytes.
std::string build_zip(const std::vector<ZipItem>& items);

// A view archive: the directory entry "VIEW_<id>/" and six faces whose content names the view.
std::vector<ZipItem> view_items(const std::string& view_id, const std::string& tag = "", bool deflate = false,
                                std::size_t face_size = 200);
std::string face_content(const std::string& view_id, int face, const std::string& tag = "", std::size_t size = 200);

inline std::span<const std::byte> as_bytes(const std::string& text) {
    return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

} // namespace app::testing
