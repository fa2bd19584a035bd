#pragma once
// A ZIP archive read from bytes in memory: its entry list and each entry's content. The one
// place of the app that speaks to libzip; the archive borrows the bytes, which must outlive it.
//
// Index: errors | entries | open | read

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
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
    bool is_directory { false };
    bool is_symlink { false };  // a Unix symlink entry; its content is the link target
};

class ZipArchive {
public:
    // Opens the bytes as an archive and reads its central directory. Nothing is decompressed.
    [[nodiscard]] static std::expected<ZipArchive, ZipError> open_from_memory(std::span<const std::byte> data);

    const std::vector<ZipEntry>& entries() const { return m_entries; }

    // Decompresses one entry and hands it to `sink` piece by piece, in order; stops when the
    // sink answers false. Fails when the data is corrupt or the entry outgrows its stated size.
    using Sink = std::function<bool(std::span<const std::byte>)>;
    [[nodiscard]] std::expected<void, ZipError> read_entry(const ZipEntry& entry, const Sink& sink) const;

private:
    struct Closer {
        void operator()(zip* archive) const;
    };
    ZipArchive(std::unique_ptr<zip, Closer> archive, std::vector<ZipEntry> entries);

    std::unique_ptr<zip, Closer> m_archive;
    std::vector<ZipEntry> m_entries;
};

} // namespace app
