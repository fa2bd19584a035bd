#include "app/sync/FolderRemoval.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace fs = std::filesystem;

namespace {

std::string describe(const fs::path& path, int error) { return "cannot delete " + path.string() + ": " + std::strerror(error); }

// Folders we own but may not write into (a read-only folder in an archive) are opened up first,
// since removing an entry needs write and search rights on its folder.
void make_folder_writable(const fs::path& folder, const struct stat& info) {
    constexpr mode_t needed = S_IRWXU;
    if ((info.st_mode & needed) != needed) ::chmod(folder.c_str(), (info.st_mode & 07777) | needed);
}

// Removes one item; a folder first loses its contents. Returns the first error seen, or 0.
int remove_item(const fs::path& path, std::string& first_failure) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) {
        if (::unlink(path.c_str()) == 0) return 0;
        int error = errno;
        if (first_failure.empty()) first_failure = describe(path, error);
        return error;
    }
    make_folder_writable(path, info);
    int result = 0;
    std::error_code ec;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
    if (ec && first_failure.empty()) first_failure = "cannot list " + path.string() + ": " + ec.message();
    for (const fs::path& child : children)
        if (int error = remove_item(child, first_failure); error != 0 && result == 0) result = error;
    if (::rmdir(path.c_str()) == 0) return result;
    int error = errno;
    if (first_failure.empty()) first_failure = describe(path, error);
    return error;
}

} // namespace

bool parent_inside(const fs::path& path, const fs::path& data_root) {
    std::error_code ec;
    fs::path root = fs::canonical(data_root, ec);
    if (ec) return false;
    fs::path absolute = fs::absolute(path);
    if (!absolute.has_filename()) absolute = absolute.parent_path();
    fs::path parent = fs::weakly_canonical(absolute.parent_path(), ec);
    if (ec) return false;
    auto [root_end, parent_it] = std::mismatch(root.begin(), root.end(), parent.begin(), parent.end());
    return root_end == root.end();
}

std::expected<void, RemovalError> remove_tree(const fs::path& given, const fs::path& data_root) {
    // "a/b/" names the folder b itself; without the trailing separator lstat does not follow b.
    fs::path path = given.has_filename() ? given : given.parent_path();
    if (!parent_inside(path, data_root))
        return std::unexpected(RemovalError { "not deleting " + path.string() + ": it lies outside " + data_root.string() });
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return std::unexpected(RemovalError { describe(path, errno) });
    std::string failure;
    if (remove_item(path, failure) != 0)
        return std::unexpected(RemovalError { failure.empty() ? "cannot delete " + path.string() : failure });
    return {};
}

} // namespace app
