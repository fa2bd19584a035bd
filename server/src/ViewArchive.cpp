/*
 * Turns folders and ZIP archives of face images into ViewFaces, and writes one view back out as a
 * ZIP. The folder reader and the ZIP reader both hand names and bytes to a FaceCollector, whose
 * finish yields a view once all six faces are in. A single bad file or entry fails the whole read,
 * so callers get complete views or a Failure. Several views come back in the order set by
 * view_folder_before.
 */
#include "ViewArchive.h"

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace {

// zip_discard drops pending changes, so an early return in write_view_archive leaves no archive
// written by this handle. After a successful zip_close the handle must be released instead, or it
// would be freed twice.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;
// Lets read_entry leave at any point and still close the entry, before its caller discards the
// archive.
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// "face3.jpg" -> 3 with ".jpg"; anything else -> nothing.
std::optional<std::pair<int, std::string>> face_index(const std::string& file_name) {
    // Nine characters are "face", one digit and a four-character extension, so "face10.jpg" and
    // "face3.jpeg", with ten, stop here. The length test also keeps the fixed positions used below
    // in range.
    if (file_name.size() != 9 || file_name.compare(0, 4, "face") != 0) return std::nullopt;
    const char digit = file_name[4];
    const std::string extension = file_name.substr(5);
    // The comparison is case-sensitive: "face3.JPG" is refused.
    if (digit < '0' || digit > '5' || (extension != ".jpg" && extension != ".png")) return std::nullopt;
    return std::pair{digit - '0', extension};
}

// The size is checked before the buffer is allocated, so an oversized file costs no memory. An
// empty file reads as an empty string, not as a failure.
std::expected<std::string, Failure> read_file(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return std::unexpected(Failure{"cannot read " + path.string() + ": " + ec.message()});
    if (size > max_face_bytes) return std::unexpected(Failure{path.string() + " is larger than 64 MiB"});
    std::ifstream in(path, std::ios::binary);
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // Catches a file that could not be opened as well as one that shrank after it was measured,
    // since both leave the stream in a failed state.
    if (!in) return std::unexpected(Failure{"short read " + path.string()});
    return bytes;
}

// Collects named faces into a view, refusing gaps, doubles, extras and mixed extensions.
class FaceCollector {
public:
    explicit FaceCollector(std::string source) { m_view.source = std::move(source); }

    // Returns nothing on success and the message on refusal. The first face accepted fixes the
    // extension, and all checks come before the first assignment, so a refused face changes
    // nothing. After face0.jpg, a face0.png is reported as a mix, because the extension is tested
    // before the double.
    std::optional<std::string> add(const std::string& name, std::string bytes) {
        auto face = face_index(name);
        if (!face) return m_view.source + ": " + name + " is not a face file (face0.jpg .. face5.png)";
        if (!m_view.extension.empty() && m_view.extension != face->second) return m_view.source + ": faces mix .jpg and .png";
        if (m_seen[face->first]) return m_view.source + ": face" + std::to_string(face->first) + " appears twice";
        m_view.extension = face->second;
        m_seen[face->first] = true;
        m_view.faces[face->first] = std::move(bytes);
        return std::nullopt;
    }

    // Names the lowest missing face. Call it once, as the last step: it moves the view out of the
    // collector.
    std::expected<ViewFaces, Failure> finish() {
        for (int i = 0; i < 6; ++i)
            if (!m_seen[i]) return std::unexpected(Failure{m_view.source + ": face" + std::to_string(i) + " is missing"});
        // A member is not moved implicitly on return; without std::move all six images would be
        // copied.
        return std::move(m_view);
    }

private:
    ViewFaces m_view;
    // Kept apart from the bytes because a face file may be empty, so an empty string does not mean
    // a missing face.
    std::array<bool, 6> m_seen {};
};

// Stricter than the project level above it: a subfolder or any other entry that is not a regular
// file fails the view. Errors thrown by the directory iterator are caught in read_views.
std::expected<ViewFaces, Failure> read_view_folder(const fs::path& folder) {
    FaceCollector collector(folder.string());
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file()) return std::unexpected(Failure{folder.string() + ": holds something that is not a face file"});
        auto bytes = read_file(entry.path());
        if (!bytes) return std::unexpected(bytes.error());
        if (auto problem = collector.add(entry.path().filename().string(), std::move(*bytes))) return std::unexpected(Failure{*problem});
    }
    return collector.finish();
}

// A folder of folders is a project of views (loose files beside them, such as a generator's
// notes, are not views and are passed over); a folder of files is one view.
bool holds_folders(const fs::path& folder) {
    return std::ranges::any_of(fs::directory_iterator(folder), [](const fs::directory_entry& entry) { return entry.is_directory(); });
}

// An iterator opened on an empty folder already equals the default-constructed end iterator.
bool is_empty_folder(const fs::path& folder) { return fs::directory_iterator(folder) == fs::directory_iterator(); }

// Orders VIEW_2 before VIEW_10: by the number after the prefix where there is one.
bool view_folder_before(const fs::path& a, const fs::path& b) {
    auto number = [](const fs::path& p) -> std::optional<long long> {
        const std::string name = p.filename().string();
        const std::string digits = name.rfind("VIEW_", 0) == 0 ? name.substr(5) : name;
        // Eighteen digits always fit a long long, so stoll cannot overflow. "VIEW_10" gives 10, a
        // bare "7" gives 7, and "kitchen" gives nothing.
        if (digits.empty() || digits.size() > 18 || !std::ranges::all_of(digits, ::isdigit)) return std::nullopt;
        return std::stoll(digits);
    };
    const auto na = number(a), nb = number(b);
    // Equal numbers, as in VIEW_7 and VIEW_07, are told apart by the text of their names.
    if (na && nb && *na != *nb) return *na < *nb;
    return a.filename() < b.filename();
}

std::expected<std::vector<ViewFaces>, Failure> read_views_from_folder(const fs::path& folder) {
    // Without this test an empty folder would count as a single view and be reported as lacking
    // face0.
    if (is_empty_folder(folder)) return std::unexpected(Failure{folder.string() + " holds no views"});
    if (!holds_folders(folder)) {
        auto view = read_view_folder(folder);
        if (!view) return std::unexpected(view.error());
        return std::vector<ViewFaces>{std::move(*view)};
    }
    std::vector<fs::path> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_directory()) folders.push_back(entry.path());
    // Directory iteration has no specified order, so the paths are gathered first and sorted
    // before any face is read.
    std::ranges::sort(folders, view_folder_before);
    std::vector<ViewFaces> views;
    for (const fs::path& sub : folders) {
        auto view = read_view_folder(sub);
        if (!view) return std::unexpected(view.error());
        views.push_back(std::move(*view));
    }
    if (views.empty()) return std::unexpected(Failure{folder.string() + " holds no views"});
    return views;
}

// The flags decide the use: ZIP_RDONLY for reading, ZIP_CREATE with ZIP_EXCL for a new file. The
// caller owns the handle.
std::expected<ZipArchive, Failure> open_zip(const fs::path& file, int flags) {
    int error = 0;
    zip_t* raw = zip_open(file.c_str(), flags, &error);
    if (!raw) {
        zip_error_t detail;
        zip_error_init_with_code(&detail, error);
        // The text from zip_error_strerror belongs to detail, so it is copied into the message
        // before zip_error_fini frees it.
        Failure failure{"cannot open " + file.string() + ": " + zip_error_strerror(&detail)};
        zip_error_fini(&detail);
        return std::unexpected(failure);
    }
    return ZipArchive(raw);
}

std::expected<std::string, Failure> read_entry(zip_t* archive, zip_int64_t index, const zip_stat_t& stat) {
    // This is the unpacked size the archive declares, checked before that much memory is
    // allocated.
    if (stat.size > max_face_bytes) return std::unexpected(Failure{std::string(stat.name) + " is larger than 64 MiB"});
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
    if (!file) return std::unexpected(Failure{std::string("cannot read ") + stat.name + ": " + zip_strerror(archive)});
    std::string bytes(stat.size, '\0');
    // zip_fread returns the number of bytes read, or -1 on error; either way a mismatch fails the
    // entry.
    if (zip_fread(file.get(), bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size))
        return std::unexpected(Failure{std::string("short read of ") + stat.name});
    return bytes;
}

// Groups a ZIP's entries by their first path component, each group one view.
std::expected<std::vector<ViewFaces>, Failure> read_views_from_zip(const fs::path& file) {
    auto archive = open_zip(file, ZIP_RDONLY);
    if (!archive) return std::unexpected(archive.error());
    // Faces of one view need not lie next to each other in the archive; each entry finds its
    // collector by folder name.
    std::map<std::string, FaceCollector> groups;
    std::vector<std::string> order;
    const zip_int64_t count = zip_get_num_entries(archive->get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive->get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            return std::unexpected(Failure{file.string() + ": unreadable entry"});
        const std::string name = stat.name;
        // Entries such as "VIEW_1/" stand for the folder itself and carry no face.
        if (name.ends_with('/')) continue;
        const auto slash = name.find('/');
        // Exactly one slash is allowed: both "face0.jpg" and "a/VIEW_1/face0.jpg" are refused.
        if (slash == std::string::npos || name.find('/', slash + 1) != std::string::npos)
            return std::unexpected(Failure{file.string() + ": entry " + name + " is not VIEW_<id>/face<n>"});
        const std::string folder = name.substr(0, slash);
        // A collector is built only for a folder not met before, and added then puts the folder
        // into order once. That matters because finish may run only once per collector.
        auto [group, added] = groups.try_emplace(folder, file.string() + ":" + folder);
        if (added) order.push_back(folder);
        auto bytes = read_entry(archive->get(), i, stat);
        if (!bytes) return std::unexpected(bytes.error());
        if (auto problem = group->second.add(name.substr(slash + 1), std::move(*bytes))) return std::unexpected(Failure{*problem});
    }
    // The map's own order is plain text, which would put VIEW_10 before VIEW_2.
    std::ranges::sort(order, [](const std::string& a, const std::string& b) { return view_folder_before(a, b); });
    std::vector<ViewFaces> views;
    for (const std::string& folder : order) {
        auto view = groups.at(folder).finish();
        if (!view) return std::unexpected(view.error());
        views.push_back(std::move(*view));
    }
    if (views.empty()) return std::unexpected(Failure{file.string() + " holds no views"});
    return views;
}

} // namespace

// The directory iterators used for folders throw, and the catch turns that into a Failure. A path
// that does not exist passes both tests as false and gets the last message.
std::expected<std::vector<ViewFaces>, Failure> read_views(const fs::path& source) {
    std::error_code ec;
    try {
        if (fs::is_directory(source, ec)) return read_views_from_folder(source);
    } catch (const fs::filesystem_error& error) {
        return std::unexpected(Failure{error.what()});
    }
    if (fs::is_regular_file(source, ec)) return read_views_from_zip(source);
    return std::unexpected(Failure{source.string() + " is neither a folder nor a ZIP archive"});
}

// The archive is built under a ".partial" name beside the target and renamed at the end, so a
// failure before the rename leaves an earlier file at the target untouched.
std::expected<void, Failure> write_view_archive(const fs::path& file, std::int64_t view_id, const ViewFaces& view) {
    const fs::path partial = file.string() + ".partial";
    std::error_code ec;
    // A leftover from an interrupted run would make ZIP_EXCL refuse to open. The error code is
    // ignored because usually there is nothing to remove.
    fs::remove(partial, ec);
    auto archive = open_zip(partial, ZIP_CREATE | ZIP_EXCL);
    if (!archive) return std::unexpected(archive.error());
    const std::string folder = "VIEW_" + std::to_string(view_id) + "/";
    for (int i = 0; i < 6; ++i) {
        const std::string& bytes = view.faces[static_cast<std::size_t>(i)];
        // The last argument 0 means libzip neither copies nor frees the bytes. It reads them
        // during zip_close, so the view must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(archive->get(), bytes.data(), bytes.size(), 0);
        if (!source) return std::unexpected(Failure{std::string("zip: ") + zip_strerror(archive->get())});
        const std::string name = folder + "face" + std::to_string(i) + view.extension;
        const zip_int64_t index = zip_file_add(archive->get(), name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it is
            // still ours to free.
            zip_source_free(source);
            return std::unexpected(Failure{std::string("zip: ") + zip_strerror(archive->get())});
        }
        zip_set_file_compression(archive->get(), static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // zip_close writes the file and frees the archive; on failure the archive stays ours.
    if (zip_close(archive->get()) != 0) return std::unexpected(Failure{std::string("zip: ") + zip_strerror(archive->get())});
    (void)archive->release();
    // Source and target share a directory, so this is a rename within one file system, not a copy.
    fs::rename(partial, file, ec);
    if (ec) return std::unexpected(Failure{"cannot move archive into place: " + ec.message()});
    return {};
}

std::expected<ViewFaces, Failure> read_view_archive(const fs::path& file) {
    auto views = read_views_from_zip(file);
    if (!views) return std::unexpected(views.error());
    // read_views_from_zip already refuses an archive without views, so any other count here is
    // above one.
    if (views->size() != 1) return std::unexpected(Failure{file.string() + " holds more than one view"});
    return std::move(views->front());
}
