#include "app/sync/ArchiveExtractor.h"

#include "app/store/SafeName.h"
#include "app/sync/FolderRemoval.h"
#include "app/sync/ZipArchive.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace app {

namespace fs = std::filesystem;

namespace {

std::string system_error(const std::string& what, const fs::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

// Entry names come from outside: control characters are shown escaped so a name cannot forge
// further log lines.
std::string printable(std::string_view name) {
    std::string text;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        } else {
            text += c;
        }
    }
    return text;
}

bool starts_with_drive_letter(std::string_view name) {
    return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

// The entry's place below the output folder, or absent when its name could lead anywhere else:
// absolute, a drive letter, backslashes, or a component that is empty, "." or "..".
std::optional<fs::path> relative_target(std::string_view name) {
    if (name.empty() || name.front() == '/' || starts_with_drive_letter(name)) return std::nullopt;
    fs::path target;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = name.find('/', start);
        std::string_view component = name.substr(start, end == std::string_view::npos ? end : end - start);
        if (!is_safe_path_component(component)) return std::nullopt;
        target /= std::string(component);
        if (end == std::string_view::npos) return target;
        start = end + 1;
    }
}

class OutputFile {
public:
    explicit OutputFile(const fs::path& path)
        : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644)) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool is_open() const { return m_fd >= 0; }
    bool write_all(std::span<const std::byte> bytes) {
        while (!bytes.empty()) {
            ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
        return true;
    }
    // Starts writing the file out now, so that making it durable later mostly finds it written.
    bool close() {
        (void)::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        return ::close(std::exchange(m_fd, -1)) == 0;
    }

private:
    int m_fd { -1 };
};

std::optional<ExtractError> check_limits(const ZipArchive& archive, const ExtractLimits& limits) {
    if (archive.entries().size() > limits.max_entries)
        return ExtractError { "archive refused: " + std::to_string(archive.entries().size()) +
                              " entries, more than the limit of " + std::to_string(limits.max_entries) };
    std::uint64_t total = 0;
    for (const ZipEntry& entry : archive.entries()) {
        if (entry.size > limits.max_bytes - total)
            return ExtractError { "archive refused: its entries unpack to more than " + std::to_string(limits.max_bytes) +
                                  " bytes" };
        total += entry.size;
    }
    return std::nullopt;
}

// Folders already made in the staging folder for this archive, so that each is made once.
using MadeFolders = std::vector<fs::path>;

std::expected<void, ExtractError> make_parent(const fs::path& target, MadeFolders& made) {
    fs::path parent = target.parent_path();
    if (std::find(made.begin(), made.end(), parent) != made.end()) return {};
    // Mostly a view's one new folder right below the staging folder: one mkdir does it, without
    // the checks of each level that create_directories makes first.
    if (::mkdir(parent.c_str(), 0777) == 0) {
        made.push_back(parent);
        return {};
    }
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return std::unexpected(ExtractError { "cannot create " + parent.string() + ": " + ec.message() });
    made.push_back(parent);
    return {};
}

std::expected<void, ExtractError> write_entry(const ZipArchive& archive, const ZipEntry& entry, const fs::path& target,
                                              MadeFolders& made) {
    if (auto parent = make_parent(target, made); !parent) return parent;
    OutputFile file(target);
    if (!file.is_open()) return std::unexpected(ExtractError { system_error("cannot create", target, errno) });
    int write_error = 0;
    auto read = archive.read_entry(entry, [&](std::span<const std::byte> piece) {
        if (file.write_all(piece)) return true;
        write_error = errno;
        return false;
    });
    if (!read) return std::unexpected(ExtractError { read.error().message });
    if (write_error != 0) return std::unexpected(ExtractError { system_error("cannot write", target, write_error) });
    if (!file.close()) return std::unexpected(ExtractError { system_error("cannot write", target, errno) });
    return {};
}

// Writes every file entry into the staging folder, in archive order. Gives the top-level names
// written, each once, in the order first written.
std::expected<std::vector<std::string>, ExtractError> write_entries(const ZipArchive& archive, const fs::path& staging) {
    MadeFolders made { staging };
    std::vector<std::string> top_level;
    for (const ZipEntry& entry : archive.entries()) {
        if (entry.is_directory) {
            engine::log_line("Skipping:" + printable(entry.name));
            continue;
        }
        engine::log_line("Current zipEntry: " + printable(entry.name));
        if (entry.is_symlink) {
            engine::log_line("Skipping symlink entry: " + printable(entry.name));
            continue;
        }
        std::optional<fs::path> relative = relative_target(entry.name);
        if (!relative) {
            engine::log_line("Skipping unsafe entry: " + printable(entry.name));
            continue;
        }
        if (auto written = write_entry(archive, entry, staging / *relative, made); !written)
            return std::unexpected(written.error());
        std::string top = relative->begin()->string();
        if (std::find(top_level.begin(), top_level.end(), top) == top_level.end()) top_level.push_back(std::move(top));
    }
    return top_level;
}

// Where an item that was moved into place came from, and where the one it replaced went, so
// that the move can be undone.
struct Installed {
    fs::path staged;  // where it was written; after a swap, the item it replaced is here
    fs::path target;
    fs::path aside;   // the item it replaced when no swap was possible; empty otherwise
    bool swapped { false };
};

// Moves one finished item into place. An item already there is swapped out in one step where
// the file system allows it (otherwise moved aside first) and ends up in the staging folder.
std::expected<Installed, ExtractError> install_item(const fs::path& staged, const fs::path& target, const fs::path& aside,
                                                    bool& replaced) {
    Installed done { staged, target, {}, false };
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return done;
    if (errno != EEXIST && errno != EINVAL && errno != ENOSYS)
        return std::unexpected(ExtractError { system_error("cannot move into place", target, errno) });
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0) {
        if (::rename(staged.c_str(), target.c_str()) == 0) return done;
        return std::unexpected(ExtractError { system_error("cannot move into place", target, errno) });
    }
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        replaced = true;
        done.swapped = true;
        return done;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return std::unexpected(ExtractError { system_error("cannot replace", target, errno) });
    if (::rename(target.c_str(), aside.c_str()) != 0)
        return std::unexpected(ExtractError { system_error("cannot move aside", target, errno) });
    replaced = true;
    if (::rename(staged.c_str(), target.c_str()) == 0) {
        done.aside = aside;
        return done;
    }
    int error = errno;
    (void)::rename(aside.c_str(), target.c_str());
    return std::unexpected(ExtractError { system_error("cannot move into place", target, error) });
}

// Puts the project folder back as it was before `item` was moved in: the new item goes back to
// staging, the one it replaced (if any) back into place. False when the file system refused.
bool undo_install(const Installed& item) {
    if (item.swapped)
        return ::renameat2(AT_FDCWD, item.staged.c_str(), AT_FDCWD, item.target.c_str(), RENAME_EXCHANGE) == 0;
    if (::rename(item.target.c_str(), item.staged.c_str()) != 0) return false;
    return item.aside.empty() || ::rename(item.aside.c_str(), item.target.c_str()) == 0;
}

// Every item or none: when one cannot be moved into place, those moved before it are taken out
// again, newest first, and what they replaced comes back.
std::expected<void, ExtractError> install_items(const fs::path& staging, const std::vector<std::string>& names,
                                                const fs::path& out_folder, bool& replaced) {
    std::error_code ec;
    fs::create_directories(out_folder, ec);
    if (ec) return std::unexpected(ExtractError { "cannot create " + out_folder.string() + ": " + ec.message() });
    const fs::path written = staging / "written";
    std::vector<Installed> done;
    for (const std::string& name : names) {
        auto installed = install_item(written / name, out_folder / name, staging / ("replaced-" + name), replaced);
        if (installed) {
            done.push_back(std::move(*installed));
            continue;
        }
        ExtractError error = installed.error();
        for (auto it = done.rbegin(); it != done.rend(); ++it)
            if (!undo_install(*it)) error.message += "; cannot take back " + it->target.string() + ": " + std::strerror(errno);
        return std::unexpected(std::move(error));
    }
    return {};
}

} // namespace

ArchiveExtractor::ArchiveExtractor(fs::path staging_root, ExtractLimits limits)
    : m_staging_root(std::move(staging_root)), m_limits(limits) {}

ArchiveExtractor::~ArchiveExtractor() {
    if (!m_staging.empty()) (void)remove_tree(m_staging, m_staging_root);
}

std::expected<fs::path, ExtractError> ArchiveExtractor::staging_folder() {
    if (!m_staging.empty()) return m_staging;
    std::error_code ec;
    fs::create_directories(m_staging_root, ec);
    if (ec) return std::unexpected(ExtractError { "cannot create " + m_staging_root.string() + ": " + ec.message() });
    std::string pattern = (m_staging_root / "XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return std::unexpected(ExtractError { system_error("cannot create", pattern, errno) });
    fs::path written = fs::path(pattern) / "written";
    if (::mkdir(written.c_str(), 0755) != 0) return std::unexpected(ExtractError { system_error("cannot create", written, errno) });
    m_staging = pattern;
    return m_staging;
}

// Whatever an archive left in the staging folder: a failed archive's entries, or the items it
// replaced.
void ArchiveExtractor::empty_staging_folder() const {
    std::error_code ec;
    std::vector<fs::path> items;
    for (fs::directory_iterator it(m_staging, ec), end; !ec && it != end; it.increment(ec)) items.push_back(it->path());
    for (const fs::path& item : items) {
        if (item.filename() == "written") {
            std::vector<fs::path> children;
            for (fs::directory_iterator it(item, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
            for (const fs::path& child : children) (void)remove_tree(child, m_staging_root);
            continue;
        }
        (void)remove_tree(item, m_staging_root);
    }
}

namespace {

// fsync of one file or folder; the error text when it fails.
std::optional<std::string> sync_one(const fs::path& path, bool folder) {
    const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return system_error("cannot open to make durable", path, errno);
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced) return system_error("cannot make durable", path, error);
    return std::nullopt;
}

} // namespace

std::vector<fs::path> ArchiveExtractor::take_installed() { return std::exchange(m_not_durable, {}); }

std::expected<void, ExtractError> ArchiveExtractor::make_durable() { return make_durable(take_installed()); }

std::expected<void, ExtractError> ArchiveExtractor::make_durable(const std::vector<fs::path>& installed) {
    std::vector<fs::path> folders;
    auto note_folder = [&folders](const fs::path& folder) {
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    };
    std::optional<std::string> failure;
    for (const fs::path& item : installed) {
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(item, ec))) {
            for (fs::recursive_directory_iterator it(item, ec), end; !ec && it != end && !failure; it.increment(ec)) {
                const bool folder = it->is_directory(ec);
                if (folder || it->is_regular_file(ec)) failure = sync_one(it->path(), folder);
            }
            if (ec && !failure) failure = "cannot list " + item.string() + ": " + ec.message();
            if (!failure) failure = sync_one(item, true);
        } else if (fs::is_regular_file(fs::symlink_status(item, ec))) {
            failure = sync_one(item, false);
        }
        if (failure) break;
        // The names in the project folder, and the project folder's own name in case it is new.
        note_folder(item.parent_path());
        note_folder(item.parent_path().parent_path());
    }
    for (std::size_t i = 0; i < folders.size() && !failure; ++i) failure = sync_one(folders[i], true);
    if (failure) return std::unexpected(ExtractError { *failure });
    return {};
}

std::expected<std::vector<std::string>, ExtractError> ArchiveExtractor::extract(std::span<const std::byte> data,
                                                                             const fs::path& out_folder) {
    engine::log_line("Extracting Views");
    bool replaced = false;
    auto result = [&]() -> std::expected<std::vector<std::string>, ExtractError> {
        if (data.empty()) return std::unexpected(ExtractError { "not a ZIP archive: no data" });
        auto archive = ZipArchive::open_from_memory(data);
        if (!archive) return std::unexpected(ExtractError { "cannot open the archive: " + archive.error().message });
        if (auto refused = check_limits(*archive, m_limits)) return std::unexpected(*refused);
        auto staging = staging_folder();
        if (!staging) return std::unexpected(staging.error());
        auto names = write_entries(*archive, *staging / "written");
        if (!names) return std::unexpected(names.error());
        if (auto installed = install_items(*staging, *names, out_folder, replaced); !installed)
            return std::unexpected(installed.error());
        for (const std::string& name : *names) m_not_durable.push_back(out_folder / name);
        return names;
    }();
    // A whole archive moved out of staging leaves nothing there unless it replaced something.
    if (!m_staging.empty() && (!result || replaced)) empty_staging_folder();
    // A staging folder that went missing (removed from outside) is made afresh next time.
    if (!result && !m_staging.empty() && !fs::is_directory(m_staging / "written")) m_staging.clear();
    if (!result) engine::log_line("ERROR:" + result.error().message);
    engine::log_line("Done");
    return result;
}

void ArchiveExtractor::clear_staging() const {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(m_staging_root, ec))) return;
    if (auto removed = remove_tree(m_staging_root, m_staging_root.parent_path()); !removed)
        engine::log_line(removed.error().message);
}

} // namespace app
