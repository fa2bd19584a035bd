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
    if (static_cast<std::uintmax_t>(in.gcount()) != size)
        return std::unexpected(FileError { "short read " + path.string() });
    return bytes;
}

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
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return std::unexpected(FileError { errno_text("cannot create", temp) });
    const bool written = write_all(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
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
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::expected<void, FileError> make_private_folder(const fs::path& path, mode_t mode) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return std::unexpected(FileError { "cannot create " + path.string() + ": " + ec.message() });
    if (::chmod(path.c_str(), mode) != 0) return std::unexpected(FileError { errno_text("cannot chmod", path) });
    return {};
}

} // namespace engine
