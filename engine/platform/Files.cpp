/*
 * Reads and replaces whole files and prepares private folders, handing failures back as a
 * FileError that names the path. Writing goes through a temp file that takes the target's place
 * only once it is complete and synced. System call failures are described from errno, so each
 * message has to be built, or errno saved, before clean-up calls run.
 */
#include "engine/platform/Files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace fs = std::filesystem;

static std::string errno_text(const std::string& what, const fs::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

std::expected<std::string, FileError> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(FileError { "cannot open " + path.string() });
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return std::unexpected(FileError { "cannot size " + path.string() + ": " + ec.message() });
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // The size was taken before reading: a file that shrank since then is an error, and one that
    // grew is returned only up to the earlier size.
    if (static_cast<std::uintmax_t>(in.gcount()) != size)
        return std::unexpected(FileError { "short read " + path.string() });
    return bytes;
}

// write may accept fewer bytes than offered, so the loop goes on with the rest; a call interrupted
// by a signal is repeated.
static bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::expected<void, FileError> write_file_atomic(const fs::path& path, std::string_view bytes, mode_t mode) {
    // A bare file name has no parent and uses ".". The temp file must share the target's folder
    // because rename cannot cross file systems.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    static thread_local std::mt19937_64 rng { std::random_device {}() };
    // A temp file left by a killed process (or by a forked twin whose generator is in the same
    // state) may already hold a name: take another one.
    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = folder / ("." + path.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
                         std::to_string(rng() % 1000000000));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        // O_EXCL refuses a name already taken, and only that is worth another of the 16 attempts;
        // a missing folder or denied access would fail again.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return std::unexpected(FileError { errno_text("cannot create", temp) });
    // The umask can cut the mode given to open (0666 under 022 becomes 0644), so fchmod sets it
    // exactly. The fsync must precede the rename, or a crash could leave the new name on
    // incomplete data.
    const bool written = write_all(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // close and unlink may overwrite errno, and the message needs the value from the failed step.
    const int saved = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temp.c_str());
        errno = saved;
        return std::unexpected(FileError { errno_text("cannot write", temp) });
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string message = errno_text("cannot replace", path);
        ::unlink(temp.c_str());
        return std::unexpected(FileError { message });
    }
    // Makes the rename itself durable. Failures here are not reported, as the new file is already
    // in place.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::expected<FolderCheck, FileError> make_private_folder(const fs::path& path, mode_t mode) {
    struct stat info;
    // lstat does not follow links, so a link to nothing is not mistaken for a missing folder.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return std::unexpected(FileError { errno_text("cannot look at", path) });
        // Missing: the parents as the user's umask makes them, the folder itself private.
        std::error_code ec;
        if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
        if (ec) return std::unexpected(FileError { "cannot create " + path.parent_path().string() + ": " + ec.message() });
        if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return std::unexpected(FileError { errno_text("cannot create", path) });
        // mkdir's mode is subject to the umask; chmod sets the requested one.
        if (::chmod(path.c_str(), mode) != 0) return std::unexpected(FileError { errno_text("cannot set the mode of", path) });
        return FolderCheck { true, false };
    }
    // Existing: its mode stays as the user set it (a link's target alike); it must be a
    // folder this process can write in.
    if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return std::unexpected(FileError { path.string() + " is a link to nothing" });
        return std::unexpected(FileError { errno_text("cannot follow", path) });
    }
    if (!S_ISDIR(info.st_mode)) return std::unexpected(FileError { path.string() + " is not a folder" });
    // Creating entries in a folder takes search permission as well as write permission.
    if (::access(path.c_str(), W_OK | X_OK) != 0) return std::unexpected(FileError { errno_text("cannot write in", path) });
    // Mode 0775 reports shared write access, 0755 does not.
    return FolderCheck { false, (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 };
}

} // namespace engine
