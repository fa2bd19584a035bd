#pragma once
// Writes one view archive into a project folder so that a view is either wholly there or not at
// all: every entry is written into a private staging folder on the same file system first, and
// each top-level item ("VIEW_" + id) is renamed into the project folder only once all are written.
// Owned by the SyncManager; the staging folder lies outside every project folder.
//
// Index: limits | result | construction | extract | staging upkeep

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace app {

// An archive that would unpack to more than this is refused before anything is written.
struct ExtractLimits {
    std::uint64_t max_bytes { std::uint64_t { 1 } << 30 }; // sum of the entries' sizes
    std::size_t max_entries { 64 };
};

struct ExtractError {
    std::string message; // one line for the log
};

class ArchiveExtractor {
public:
    // `staging_root` must lie on the file system of the project folders; it is created on use.
    explicit ArchiveExtractor(std::filesystem::path staging_root, ExtractLimits limits = {});
    // Removes this extractor's staging folder.
    ~ArchiveExtractor();
    ArchiveExtractor(const ArchiveExtractor&) = delete;
    ArchiveExtractor& operator=(const ArchiveExtractor&) = delete;

    // Extracts the archive held in `data` into `out_folder` (created when missing), logging
    // "Extracting Views", one line per entry and "Done". Entries with an unsafe name and symlink
    // entries are left out with one log line each. On success: the names of the top-level items
    // now in `out_folder`; an item of the same name that was there before has been replaced.
    // On failure ("ERROR:" logged) nothing of the archive is in `out_folder`.
    [[nodiscard]] std::expected<std::vector<std::string>, ExtractError> extract(std::span<const std::byte> data,
                                                                             const std::filesystem::path& out_folder);

    // Makes what the archives since the last call installed survive a power cut: every file and
    // folder of those items, and the folders that name them, fsynced. Call before recording
    // them as present. The error names the first one that could not be.
    [[nodiscard]] std::expected<void, ExtractError> make_durable();
    // The same in two steps, the second on any thread: the items installed since the last
    // call, then making those durable.
    std::vector<std::filesystem::path> take_installed();
    [[nodiscard]] static std::expected<void, ExtractError> make_durable(const std::vector<std::filesystem::path>& installed);

    // Deletes what an interrupted run left below the staging root (call before the first extract).
    void clear_staging() const;

    const ExtractLimits& limits() const { return m_limits; }
    void set_limits(ExtractLimits limits) { m_limits = limits; }

private:
    // This extractor's own folder below the staging root, made on first use and kept empty
    // between archives (creating and removing folders costs more than writing a view).
    std::expected<std::filesystem::path, ExtractError> staging_folder();
    void empty_staging_folder() const;

    std::filesystem::path m_staging_root;
    std::filesystem::path m_staging;
    ExtractLimits m_limits;
    std::vector<std::filesystem::path> m_not_durable;  // items installed since make_durable
};

} // namespace app
