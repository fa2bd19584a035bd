/*
 * Opens a ZIP archive through libzip, lists its entries and delivers their checked content to a
 * sink. Opening builds the list from the central directory and then scans the same bytes for the
 * offset of each entry's raw data. Reading takes one of two ways: stored and deflated entries of
 * moderate size are handled whole with libdeflate, all others are streamed through libzip. An
 * entry must be read through the archive that listed it, since its index and offset mean nothing
 * elsewhere. Although reading is const, it reuses buffers and a decompressor, so reads on one
 * archive must not overlap, nor may a sink start another.
 */
#include "app/sync/ZipArchive.h"

#include <libdeflate.h>
#include <zip.h>

#include <array>
#include <string_view>
#include <sys/stat.h>

namespace app {

namespace {

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, FileCloser>;

// Reads libzip's error record and frees it.
std::string take_message(zip_error_t& error) {
    // The text belongs to the error record, so it is copied before the record is released.
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return message;
}

// Entries up to this size are read and checked in one piece; larger ones are streamed.
constexpr std::uint64_t whole_entry_limit = 64u << 20;

// For Unix entries the file mode sits in the upper 16 bits of the attributes: 0xA1FF0000 gives
// 0xA1FF, whose type bits 0xA000 mean a symlink. Entries made on other systems, or whose
// attributes cannot be read, count as no symlink.
bool is_unix_symlink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
    if (opsys != ZIP_OPSYS_UNIX) return false;
    return ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Finds directories whose stored name lacks the closing slash. 0x41ED0000 gives the mode 0x41ED,
// whose type bits 0x4000 mean a directory.
bool is_unix_directory(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
    if (opsys != ZIP_OPSYS_UNIX) return false;
    return ((attributes >> 16) & S_IFMT) == S_IFDIR;
}

// ZIP numbers are little-endian: the bytes 50 4b read as 0x4b50. There is no bounds check, so the
// caller must make sure that both bytes exist.
std::uint32_t read16(std::span<const std::byte> data, std::size_t at) {
    return std::to_integer<std::uint32_t>(data[at]) | std::to_integer<std::uint32_t>(data[at + 1]) << 8;
}
// The low half comes first: 50 4b 05 06 gives 0x4b50 and 0x0605, together 0x06054b50. All four
// bytes must lie within the data.
std::uint32_t read32(std::span<const std::byte> data, std::size_t at) { return read16(data, at) | read16(data, at + 2) << 16; }

// libzip does not tell where an entry's raw bytes start, and reading them through it costs a
// CRC pass of its own. So the offsets are taken from the central directory that libzip has
// already accepted; an entry whose record does not agree with libzip's (or a ZIP64 archive)
// keeps no offset and is read through libzip.
void locate_entry_data(std::span<const std::byte> data, std::vector<ZipEntry>& entries) {
    // These are the fixed parts of the three record kinds; names, extra fields and comments follow
    // them and are added separately.
    constexpr std::size_t end_record = 22, central_record = 46, local_record = 30;
    if (data.size() < end_record) return;
    std::size_t end = data.size() - end_record;
    // The end record may be followed by a comment of up to 65535 bytes, so the search walks back
    // at most that far. With 100000 bytes it starts at 99978 and stops at 34443; with 100 bytes it
    // goes from 78 down to 0.
    std::size_t lowest = data.size() > end_record + 0xffff ? data.size() - end_record - 0xffff : 0;
    while (read32(data, end) != 0x06054b50) {
        // Tested before the decrement, so the unsigned position cannot wrap below zero.
        if (end == lowest) return;
        --end;
    }
    std::size_t at = read32(data, end + 16);
    for (ZipEntry& entry : entries) {
        // Without a valid record here the place of the next one is unknown, so the walk ends and
        // the remaining entries keep no offset.
        if (at + central_record > data.size() || read32(data, at) != 0x02014b50) return;
        std::size_t name_length = read16(data, at + 28);
        std::size_t record_length = central_record + name_length + read16(data, at + 30) + read16(data, at + 32);
        std::size_t local = read32(data, at + 42);
        if (at + record_length > data.size()) return;
        std::string_view name(reinterpret_cast<const char*>(data.data() + at + central_record), name_length);
        // Moves on before the checks that may skip this entry, so records and entries stay in
        // step.
        at += record_length;
        if (name != entry.name || local + local_record > data.size() || read32(data, local) != 0x04034b50) continue;
        // The lengths come from the local header because its extra field may differ from the
        // central one. A header at 100 with a 5-byte name and 28 extra bytes puts the data at 163.
        std::uint64_t start = local + local_record + read16(data, local + 26) + read16(data, local + 28);
        // read_whole cuts this range out of the data without a check of its own, so an offset is
        // kept only when the range ends inside the archive.
        if (start + entry.compressed_size <= data.size()) entry.data_offset = start;
    }
}

} // namespace

// Closes the archive without writing anything back.
void ZipArchive::Closer::operator()(zip* archive) const { zip_discard(archive); }

// An empty type that is never created. Pointers to it are really libdeflate decompressors and are
// cast back before use, which keeps libdeflate out of the header.
struct ZipArchive::Inflater {};
void ZipArchive::InflaterCloser::operator()(Inflater* inflater) const {
    libdeflate_free_decompressor(reinterpret_cast<libdeflate_decompressor*>(inflater));
}

ZipArchive::ZipArchive(std::span<const std::byte> data, std::unique_ptr<zip, Closer> archive, std::vector<ZipEntry> entries)
    : m_data(data), m_archive(std::move(archive)), m_entries(std::move(entries)) {}

std::expected<ZipArchive, ZipError> ZipArchive::open_from_memory(std::span<const std::byte> data) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which stays the caller's.
    zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
    if (!source) return std::unexpected(ZipError { take_message(error) });
    // ZIP_CHECKCONS adds stricter consistency checks on opening. On success the archive takes over
    // the source; on failure the source is still ours and is freed below.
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
        entry.compressed_size = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
        entry.crc = (stat.valid & ZIP_STAT_CRC) ? stat.crc : 0;
        // 0xffff marks a method that is unknown. Encrypted entries get it too, which keeps
        // read_entry from treating their raw bytes as plain stored or deflated data.
        entry.method = (stat.valid & ZIP_STAT_COMP_METHOD) ? stat.comp_method : 0xffff;
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) entry.method = 0xffff;
        entry.is_symlink = is_unix_symlink(archive.get(), entry.index);
        entry.is_directory = entry.name.ends_with('/') || is_unix_directory(archive.get(), entry.index);
        entries.push_back(std::move(entry));
    }
    locate_entry_data(data, entries);
    return ZipArchive(data, std::move(archive), std::move(entries));
}

std::expected<void, ZipError> ZipArchive::read_entry(const ZipEntry& entry, const Sink& sink) const {
    bool simple = entry.method == ZIP_CM_STORE || entry.method == ZIP_CM_DEFLATE;
    // Both sizes must be within the limit, since the raw and the inflated bytes may each need a
    // buffer of that size. The limit is 64 MiB, or 67108864 bytes, and is itself included.
    if (simple && entry.size <= whole_entry_limit && entry.compressed_size <= whole_entry_limit)
        return read_whole(entry, sink);
    return read_streamed(entry, sink);
}

// Stored and deflated entries: the raw bytes in one read, inflated in one call, one CRC pass.
std::expected<void, ZipError> ZipArchive::read_whole(const ZipEntry& entry, const Sink& sink) const {
    std::span<const std::byte> raw;
    // A known offset gives a view straight into the archive's bytes, without a copy. Otherwise
    // libzip is asked for the still compressed bytes, which go into m_raw.
    if (entry.data_offset) {
        raw = m_data.subspan(*entry.data_offset, entry.compressed_size);
    } else {
        ZipFile file(zip_fopen_index(m_archive.get(), entry.index, ZIP_FL_COMPRESSED));
        if (!file) return std::unexpected(ZipError { entry.name + ": " + zip_strerror(m_archive.get()) });
        m_raw.resize(entry.compressed_size);
        zip_int64_t got = zip_fread(file.get(), m_raw.data(), m_raw.size());
        if (got < 0) return std::unexpected(ZipError { entry.name + ": " + zip_file_strerror(file.get()) });
        if (static_cast<std::uint64_t>(got) != entry.compressed_size)
            return std::unexpected(ZipError { entry.name + ": the archive is cut short" });
        raw = m_raw;
    }

    std::span<const std::byte> content = raw;
    if (entry.method == ZIP_CM_DEFLATE) {
        // Allocated at the first deflated entry and kept for the later ones; an archive with only
        // stored entries never needs it.
        if (!m_inflater) m_inflater.reset(reinterpret_cast<Inflater*>(libdeflate_alloc_decompressor()));
        if (!m_inflater) return std::unexpected(ZipError { entry.name + ": out of memory" });
        // The output buffer has exactly the stated size. As no pointer for the actual size is
        // passed, libdeflate reports an error for shorter output as well as for longer.
        m_content.resize(entry.size);
        auto result = libdeflate_deflate_decompress(reinterpret_cast<libdeflate_decompressor*>(m_inflater.get()),
                                                    raw.data(), raw.size(), m_content.data(), m_content.size(), nullptr);
        if (result != LIBDEFLATE_SUCCESS)
            return std::unexpected(ZipError { entry.name + ": compressed data is corrupt or not of the stated size" });
        content = m_content;
    } else if (entry.size != entry.compressed_size) {
        return std::unexpected(ZipError { entry.name + ": content is not of the stated size" });
    }
    // The CRC is checked before the sink is called, so on this path a corrupt entry delivers
    // nothing at all.
    if (libdeflate_crc32(0, content.data(), content.size()) != entry.crc)
        return std::unexpected(ZipError { entry.name + ": CRC error" });
    // The sink's answer does not matter here, as no second piece follows. An empty entry succeeds
    // without a call to the sink.
    if (!content.empty()) (void)sink(content);
    return {};
}

// Anything else goes through libzip's own codecs, which check the CRC at the end.
std::expected<void, ZipError> ZipArchive::read_streamed(const ZipEntry& entry, const Sink& sink) const {
    ZipFile file(zip_fopen_index(m_archive.get(), entry.index, 0));
    if (!file) return std::unexpected(ZipError { entry.name + ": " + zip_strerror(m_archive.get()) });
    std::array<std::byte, 64 * 1024> buffer;
    std::uint64_t total = 0;
    for (;;) {
        zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
        // A CRC mismatch shows up here, at the end of the data. By then the sink has already
        // received pieces, so its user must discard them when the read fails.
        if (got < 0) return std::unexpected(ZipError { entry.name + ": " + zip_file_strerror(file.get()) });
        if (got == 0) return {};
        total += static_cast<std::uint64_t>(got);
        // Checked before the piece is handed on, so the sink never gets more than the stated size
        // in total.
        if (total > entry.size)
            return std::unexpected(ZipError { entry.name + ": content is longer than the archive states" });
        // A sink that answers false ends the read as a success; the rest of the entry, and with it
        // the CRC check, is then left out.
        if (!sink(std::span<const std::byte>(buffer.data(), static_cast<std::size_t>(got)))) return {};
    }
}

} // namespace app
