#include "engine/gfx/TexturePrefetcher.h"

#include "engine/core/Engine.h"
#include "engine/gfx/ImageWorkers.h"
#include "engine/gfx/Renderer.h"
#include "engine/platform/Files.h"

#include <algorithm>
#include <chrono>

namespace engine::gfx {

namespace fs = std::filesystem;

std::optional<FileStamp> FileStamp::of(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    const auto modified = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return FileStamp { size, modified };
}

struct TexturePrefetcher::Decoded {
    std::vector<std::optional<FileStamp>> stamps;
    std::vector<bool> read_ok;
    std::vector<std::expected<Image, ImageError>> images;
};

TexturePrefetcher::Entry* TexturePrefetcher::find(const FileSet& files) {
    for (Entry& entry : m_entries)
        if (entry.files == files) return &entry;
    return nullptr;
}

void TexturePrefetcher::want(const std::vector<FileSet>& sets) {
    std::erase_if(m_entries, [&](Entry& entry) {
        const bool keep = std::find(sets.begin(), sets.end(), entry.files) != sets.end();
        if (!keep) wait(entry);  // a worker may still write into it
        return !keep;
    });
    if (!engine().service<ImageWorkers>()) return;  // nothing to prepare on
    for (const FileSet& files : sets)
        if (!files.empty() && !find(files)) {
            Entry entry;
            entry.files = files;
            m_entries.push_back(std::move(entry));
        }
    m_frames_since_want = 0;
}

void TexturePrefetcher::launch(Entry& entry) {
    ImageWorkers& workers = *engine().service<ImageWorkers>();
    const FileSet& files = entry.files;
    auto decoded = std::make_shared<Decoded>();
    decoded->stamps.resize(files.size());
    decoded->read_ok.assign(files.size(), false);
    decoded->images.assign(files.size(), std::unexpected(ImageError { "not decoded" }));
    const DecodeOptions options = workers.decode_options();
    for (std::size_t i = 0; i < files.size(); ++i)
        entry.pending.push_back(workers.submit([decoded, path = files[i], i, options] {
            decoded->stamps[i] = FileStamp::of(path);
            auto bytes = read_file(path);
            if (!bytes) return;
            decoded->read_ok[i] = true;
            decoded->images[i] = decode_image(*bytes, options);
        }));
    entry.decoded = std::move(decoded);
}

bool TexturePrefetcher::in_progress(const Entry& entry) const {
    if (!entry.decoded) return false;  // not launched, or adopted ready-made
    if (entry.textures.empty()) return true;
    Renderer* renderer = engine().service<Renderer>();
    return renderer && std::any_of(entry.textures.begin(), entry.textures.end(),
                                   [&](const auto& t) { return renderer->needs_upload(*t); });
}

void TexturePrefetcher::wait(Entry& entry) {
    for (auto& f : entry.pending) f.get();
    entry.pending.clear();
}

bool TexturePrefetcher::decoded_cleanly(const Entry& entry) const {
    const Decoded& d = *entry.decoded;
    for (std::size_t i = 0; i < d.images.size(); ++i)
        if (!d.read_ok[i] || !d.images[i] || !d.images[i]->note.empty()) return false;
    return true;
}

void TexturePrefetcher::make_textures(Entry& entry) {
    Decoded& d = *entry.decoded;
    entry.textures.clear();
    for (auto& image : d.images) {
        auto texture = std::make_shared<Texture>(1, 1);
        texture->set_wrap_mode(m_wrap);
        texture->set_decoded(std::move(image));  // logs here, at the step, when it failed
        entry.textures.push_back(std::move(texture));
    }
    entry.stamps = d.stamps;
    d.images.clear();
}

bool TexturePrefetcher::unchanged(const Entry& entry) const {
    if (entry.stamps.size() != entry.files.size()) return false;
    for (std::size_t i = 0; i < entry.files.size(); ++i)
        if (!entry.stamps[i] || FileStamp::of(entry.files[i]) != entry.stamps[i]) return false;
    return true;
}

std::optional<TexturePrefetcher::Textures> TexturePrefetcher::take(const FileSet& files) {
    Entry* entry = find(files);
    if (!entry) return std::nullopt;
    if (!entry->decoded && entry->textures.empty()) launch(*entry);  // wanted now, not yet started
    wait(*entry);
    const bool all_read = entry->decoded && std::all_of(entry->decoded->read_ok.begin(), entry->decoded->read_ok.end(),
                                                        [](bool ok) { return ok; });
    if (entry->textures.empty() && all_read) make_textures(*entry);
    if (entry->textures.empty() || !unchanged(*entry)) {
        std::erase_if(m_entries, [&](const Entry& e) { return &e == entry; });
        return std::nullopt;
    }
    return entry->textures;
}

void TexturePrefetcher::remember(const FileSet& files, Textures textures, std::vector<std::optional<FileStamp>> stamps) {
    if (Entry* old = find(files)) {
        wait(*old);
        std::erase_if(m_entries, [&](const Entry& e) { return &e == old; });
    }
    Entry entry;
    entry.files = files;
    entry.textures = std::move(textures);
    entry.stamps = std::move(stamps);
    m_entries.push_back(std::move(entry));
}

std::size_t TexturePrefetcher::ready_count() const {
    Renderer* renderer = engine().service<Renderer>();
    return static_cast<std::size_t>(std::count_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        if (e.textures.empty()) return false;
        return !renderer || std::none_of(e.textures.begin(), e.textures.end(),
                                         [&](const auto& t) { return renderer->needs_upload(*t); });
    }));
}

void TexturePrefetcher::update() {
    using namespace std::chrono_literals;
    // One set at a time, from the frame after the one that showed the change: the shown view's
    // frame does not share the cores with the neighbours' decode, and at most one set's pixels
    // wait in memory for their upload.
    if (m_frames_since_want++ >= 1 &&
        std::none_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return in_progress(e); }))
        for (Entry& entry : m_entries)
            if (!entry.decoded && entry.textures.empty()) {
                launch(entry);
                break;
            }
    for (Entry& entry : m_entries) {
        if (!entry.textures.empty() || !entry.decoded) continue;
        const bool done = std::all_of(entry.pending.begin(), entry.pending.end(),
                                      [](auto& f) { return f.wait_for(0s) == std::future_status::ready; });
        if (!done) continue;
        wait(entry);
        if (decoded_cleanly(entry)) make_textures(entry);
    }
    Renderer* renderer = engine().service<Renderer>();
    if (!renderer) return;
    for (Entry& entry : m_entries)
        for (const auto& texture : entry.textures)
            if (renderer->needs_upload(*texture)) {
                renderer->upload(*texture);
                return;  // one face per frame keeps every frame short
            }
}

} // namespace engine::gfx
