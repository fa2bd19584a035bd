#include "app/sync/ZipArchive.h"

#include <zip.h>

#include <array>
#include <sys/stat.h>

namespace app {

namespace {

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, FileCloser>;

// Reads libzip's error record and frees it.
std::string take_message(zip_error_t& error) {
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return message;
}

bool is_unix_symlink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
    if (opsys != ZIP_OPSYS_UNIX) return false;
    return ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

bool is_unix_directory(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
    if (opsys != ZIP_OPSYS_UNIX) return false;
    return ((attributes >> 16) & S_IFMT) == S_IFDIR;
}

} // namespace

void ZipArchive::Closer::operator()(zip* archive) const { zip_discard(archive); }

ZipArchive::ZipArchive(std::unique_ptr<zip, Closer> archive, std::vector<ZipEntry> entries)
    : m_archive(std::move(archive)), m_entries(std::move(entries)) {}

std::expected<ZipArchive, ZipError> ZipArchive::open_from_memory(std::span<const std::byte> data) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
    if (!source) return std::unexpected(ZipError { take_message(error) });
    std::unique_ptr<zip, Closer> archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        zip_source_free(source);
        return std::unexpected(ZipError { take_message(error) });
    }
    zip_error_fini(&error);

    std::vector<ZipEntry> entries;
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0)
            return std::unexpected(ZipError { zip_strerror(archive.get()) });
        ZipEntry entry;
        entry.index = static_cast<std::uint64_t>(i);
        entry.name = (stat.valid & ZIP_STAT_NAME) && stat.name ? stat.name : "";
        entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        entry.is_symlink = is_unix_symlink(archive.get(), entry.index);
        entry.is_directory = entry.name.ends_with('/') || is_unix_directory(archive.get(), entry.index);
        entries.push_back(std::move(entry));
    }
    return ZipArchive(std::move(archive), std::move(entries));
}

std::expected<void, ZipError> ZipArchive::read_entry(const ZipEntry& entry, const Sink& sink) const {
    ZipFile file(zip_fopen_index(m_archive.get(), entry.index, 0));
    if (!file) return std::unexpected(ZipError { entry.name + ": " + zip_strerror(m_archive.get()) });
    std::array<std::byte, 64 * 1024> buffer;
    std::uint64_t total = 0;
    for (;;) {
        zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
        if (got < 0) return std::unexpected(ZipError { entry.name + ": " + zip_file_strerror(file.get()) });
        if (got == 0) return {};
        total += static_cast<std::uint64_t>(got);
        if (total > entry.size)
            return std::unexpected(ZipError { entry.name + ": content is longer than the archive states" });
        if (!sink(std::span<const std::byte>(buffer.data(), static_cast<std::size_t>(got)))) return {};
    }
}

} // namespace app
