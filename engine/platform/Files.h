#pragma once
// Whole-file reads and crash-safe whole-file writes.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace engine {

struct FileError {
    std::string message;
};

// Reads a whole file with one sized read.
std::expected<std::string, FileError> read_file(const std::filesystem::path& path);

// Writes a whole file so that a crash at any moment leaves either the old or the new content:
// a temp file in the same folder, fsync, rename over the target, fsync of the folder.
std::expected<void, FileError> write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                                                 mode_t mode = 0644);

struct FolderCheck {
    bool created { false };
    bool shared_write { false };  // an existing folder that group or others may write in
};

// A folder for private data: a missing one is created with `mode` (its parents as the umask
// makes them); an existing one keeps its mode and owner, and must be a folder (a link to one is
// fine) this process can write in. A file, a link to nothing or a folder without write access
// is an error naming the path.
std::expected<FolderCheck, FileError> make_private_folder(const std::filesystem::path& path, mode_t mode = 0700);

} // namespace engine
