#pragma once
// Deleting a folder tree of the store: read-only folders inside it are made writable first, a
// symlink is removed as a link and never followed, and nothing outside the data folder is touched.

#include <expected>
#include <filesystem>
#include <string>

namespace app {

struct RemovalError {
    std::string message; // one line for the log, naming the path
};

// Removes `path` (a folder, a file or a link) with everything under it. Fails when it does not
// exist, when its parent folder resolves (through links) outside `data_root`, or when an item
// cannot be removed; what could be removed is gone all the same.
[[nodiscard]] std::expected<void, RemovalError> remove_tree(const std::filesystem::path& path,
                                                            const std::filesystem::path& data_root);

// True when `path`'s parent folder, with every link resolved, lies inside `data_root`.
bool parent_inside(const std::filesystem::path& path, const std::filesystem::path& data_root);

} // namespace app
