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

namespace {
// Files of a set decoded ahead of their upload at a time: with one upload a frame, two keep the
// uploads fed while few decoded pictures (16 MB for a 2048 face) wait in memory.
constexpr std::size_t decode_ahead = 2;
} // namespace

void TexturePrefetcher::launch(Entry& entry) {
    const std::size_t n = entry.files.size();
    auto decoded = std::make_shared<Decoded>();
    decoded->stamps.resize(n);
    decoded->read_ok.assign(n, false);
    decoded->images.assign(n, std::unexpected(ImageError { "not decoded" }));
    entry.decoded = std::move(decoded);
    entry.made.assign(n, nullptr);
    feed(entry);
}

void TexturePrefetcher::launch_file(Entry& entry) {
    ImageWorkers& workers = *engine().service<ImageWorkers>();
    const std::size_t i = entry.pending.size();
    entry.pending.push_back(workers.submit([decoded = entry.decoded, path = entry.files[i], i, options = workers.decode_options()] {
        decoded->stamps[i] = FileStamp::of(path);
        auto bytes = read_file(path);
        if (!bytes) return;
        decoded->read_ok[i] = true;
        decoded->images[i] = decode_image(*bytes, options);
    }));
}

// Launches the set's next files while fewer than decode_ahead are decoding or waiting for
// their upload.
void TexturePrefetcher::feed(Entry& entry) {
    if (entry.failed || !engine().service<ImageWorkers>()) return;
    Renderer* renderer = engine().service<Renderer>();
    auto waiting = [&] {
        std::size_t count = 0;
        for (std::size_t i = 0; i < entry.pending.size(); ++i)
            if (!entry.made[i] || (renderer && renderer->needs_upload(*entry.made[i]))) ++count;
        return count;
    };
    while (entry.pending.size() < entry.files.size() && waiting() < decode_ahead) launch_file(entry);
}

bool TexturePrefetcher::in_progress(const Entry& entry) const {
    if (!entry.decoded) return false;  // not launched, or adopted ready-made
    if (entry.failed) return false;    // waits for the step to load it: the next set may start
    if (entry.textures.empty()) return true;
    Renderer* renderer = engine().service<Renderer>();
    return renderer && std::any_of(entry.textures.begin(), entry.textures.end(),
                                   [&](const auto& t) { return renderer->needs_upload(*t); });
}

void TexturePrefetcher::wait(Entry& entry) {
    for (auto& f : entry.pending)
        if (f.valid()) f.get();
}

bool TexturePrefetcher::decoded_cleanly(const Entry& entry, std::size_t i) const {
    const Decoded& d = *entry.decoded;
    return d.read_ok[i] && d.images[i] && d.images[i]->note.empty();
}

std::shared_ptr<Texture> TexturePrefetcher::make_texture(Entry& entry, std::size_t i) {
    auto texture = std::make_shared<Texture>(1, 1);
    texture->set_wrap_mode(m_wrap);
    texture->set_decoded(std::move(entry.decoded->images[i]));  // logs here, at the step, when it failed
    return texture;
}

// Every file decoded: the set's textures, those made already and the rest.
void TexturePrefetcher::make_textures(Entry& entry) {
    entry.textures.clear();
    for (std::size_t i = 0; i < entry.files.size(); ++i) {
        if (!entry.made[i]) entry.made[i] = make_texture(entry, i);
        entry.textures.push_back(entry.made[i]);
    }
    entry.stamps = entry.decoded->stamps;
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
    if (entry->decoded)
        while (entry->pending.size() < entry->files.size()) launch_file(*entry);  // all of it, now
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
        if (!entry.textures.empty() || !entry.decoded || entry.failed) continue;
        for (std::size_t i = 0; i < entry.pending.size(); ++i) {
            if (entry.made[i] || !entry.pending[i].valid() || entry.pending[i].wait_for(0s) != std::future_status::ready)
                continue;
            entry.pending[i].get();
            if (!decoded_cleanly(entry, i)) {
                entry.failed = true;  // no more is launched; take() gives nothing, the step loads it
                break;
            }
            entry.made[i] = make_texture(entry, i);
        }
        if (!entry.failed && std::all_of(entry.made.begin(), entry.made.end(), [](const auto& t) { return t != nullptr; }))
            make_textures(entry);
        feed(entry);
    }
    Renderer* renderer = engine().service<Renderer>();
    if (!renderer) return;
    for (Entry& entry : m_entries)
        for (const auto& texture : entry.made)
            if (texture && renderer->needs_upload(*texture)) {
                renderer->upload(*texture);
                feed(entry);  // its place among the decodes ahead is free
                return;  // one face per frame keeps every frame short
            }
}

} // namespace engine::gfx
