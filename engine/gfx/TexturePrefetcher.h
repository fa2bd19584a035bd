#pragma once
// Prepares the textures of image files before they are asked for: reads and decodes them on
// the image workers, one set at a time from the frame after a want, makes the textures on the
// main thread and uploads one per frame. Only a couple of a set's files are decoded ahead of
// their upload, so that few decoded pictures wait in memory at any time. A
// component of the screen that uses it, so everything it holds goes with that screen.
//
// Order of use: want(sets) after each change of what is shown | take(files) at the step |
// remember(files, textures) for what was loaded without it.

#include "engine/core/Component.h"
#include "engine/gfx/Texture.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace engine::gfx {

// What a file looked like when it was read: a changed size or time means read it again.
struct FileStamp {
    std::uintmax_t size { 0 };
    std::filesystem::file_time_type modified {};
    static std::optional<FileStamp> of(const std::filesystem::path& path);
    bool operator==(const FileStamp&) const = default;
};

class TexturePrefetcher : public Component {
public:
    using FileSet = std::vector<std::filesystem::path>;
    using Textures = std::vector<std::shared_ptr<Texture>>;

    // Wrap mode of the textures it makes.
    void set_wrap_mode(WrapMode wrap) { m_wrap = wrap; }

    // Keeps exactly these sets prepared or being prepared; every other set is dropped.
    void want(const std::vector<FileSet>& sets);
    // The textures of files if every file is unchanged since it was read (waiting for a decode
    // still in flight); empty when the set is unknown, failed to read, or changed on disk.
    std::optional<Textures> take(const FileSet& files);
    // Adopts textures made from files elsewhere, with the stamps the files had when read.
    void remember(const FileSet& files, Textures textures, std::vector<std::optional<FileStamp>> stamps);

    std::size_t entry_count() const { return m_entries.size(); }
    // Sets whose textures are made and uploaded (or that need no renderer): ready to swap in.
    std::size_t ready_count() const;

protected:
    void update() override;

private:
    struct Decoded;
    struct Entry {
        FileSet files;
        std::shared_ptr<Decoded> decoded;      // worker results; shared so workers outlive nothing
        std::vector<std::future<void>> pending;  // one per file launched so far, in file order
        Textures made;                         // per file, made as its decode arrives (else null)
        bool failed { false };                 // a file did not decode cleanly: the step loads it
        Textures textures;                     // the whole set, once every file's texture is made
        std::vector<std::optional<FileStamp>> stamps;
    };
    void launch(Entry& entry);
    void launch_file(Entry& entry);
    void feed(Entry& entry);
    bool in_progress(const Entry& entry) const;
    void wait(Entry& entry);
    bool decoded_cleanly(const Entry& entry, std::size_t file) const;
    std::shared_ptr<Texture> make_texture(Entry& entry, std::size_t file);
    void make_textures(Entry& entry);
    bool unchanged(const Entry& entry) const;
    Entry* find(const FileSet& files);

    std::vector<Entry> m_entries;
    int m_frames_since_want { 0 };
    WrapMode m_wrap { WrapMode::Clamp };
};

} // namespace engine::gfx
