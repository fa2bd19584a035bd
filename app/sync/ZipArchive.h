#pragma once
// A ZIP archive read from bytes in memory: its entry list and each entry's content, checked
// against its CRC. The one place of the app that speaks to libzip (and to libdeflate, which
// inflates and checks entries of ordinary size in one pass); the archive borrows the bytes,
// which must outlive it.
//
// Index: errors | entries | open | read

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace app {

struct ZipError {
    std::string message; // one line for the log
};

struct ZipEntry {
    std::uint64_t index { 0 };
    std::string name;           // as stored, "/" separated
    std::uint64_t size { 0 };   // uncompressed size the central directory states
    std::uint64_t compressed_size { 0 };
    std::uint32_t crc { 0 };
    std::uint16_t method { 0 }; // 0 stored, 8 deflated, others read through libzip's codecs
    std::optional<std::uint64_t> data_offset; // where its raw bytes start in the archive, when known
    bool is_directory { false };
    bool is_symlink { false };  // a Unix symlink entry; its content is the link target
};

class ZipArchive {
public:
    // Opens the bytes as an archive and reads its central directory. Nothing is decompressed.
    [[nodiscard]] static std::expected<ZipArchive, ZipError> open_from_memory(std::span<const std::byte> data);

    const std::vector<ZipEntry>& entries() const { return m_entries; }

    // Decompresses one entry and hands it to `sink` piece by piece, in order (an entry of
    // ordinary size in one piece); stops when the sink answers false. Fails when the data is
    // corrupt, fails its CRC, or differs from its stated size. Pieces are valid during the call.
    using Sink = std::function<bool(std::span<const std::byte>)>;
    [[nodiscard]] std::expected<void, ZipError> read_entry(const ZipEntry& entry, const Sink& sink) const;

private:
    struct Closer {
        void operator()(zip* archive) const;
    };
    struct Inflater; // libdeflate's decompressor
    struct InflaterCloser {
        void operator()(Inflater* inflater) const;
    };
    ZipArchive(std::span<const std::byte> data, std::unique_ptr<zip, Closer> archive, std::vector<ZipEntry> entries);

    std::expected<void, ZipError> read_whole(const ZipEntry& entry, const Sink& sink) const;
    std::expected<void, ZipError> read_streamed(const ZipEntry& entry, const Sink& sink) const;

    std::span<const std::byte> m_data;
    std::unique_ptr<zip, Closer> m_archive;
    std::vector<ZipEntry> m_entries;
    // Reused across entries: the raw bytes, the inflated bytes, the decompressor.
    mutable std::vector<std::byte> m_raw;
    mutable std::vector<std::byte> m_content;
    mutable std::unique_ptr<Inflater, InflaterCloser> m_inflater;
};

} // namespace app
