#pragma once
// Worker threads that decode images off the main thread, and the pool their pixels come from.
// One per engine, attached as a service by attach_renderer (or by a test); main-thread callers
// hand work over and get futures back. Workers never touch scenes, textures or the log.

#include "engine/gfx/Image.h"
#include "engine/gfx/PixelPool.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace engine::gfx {

struct ImageSettings {
    int max_face_size { 4096 };  // the face-size cap; never above the renderer's texture limit
};

class ImageWorkers {
public:
    // threads 0: one per core, at most 8.
    explicit ImageWorkers(ImageSettings settings = {}, unsigned threads = 0);
    ~ImageWorkers();
    ImageWorkers(const ImageWorkers&) = delete;
    ImageWorkers& operator=(const ImageWorkers&) = delete;

    const ImageSettings& settings() const { return m_settings; }
    // Lowers the cap to what the renderer can hold.
    void limit_face_size(int renderer_max);
    DecodeOptions decode_options() { return { m_settings.max_face_size, &m_pool }; }
    PixelPool& pool() { return m_pool; }
    unsigned thread_count() const { return static_cast<unsigned>(m_threads.size()); }

    // Runs job on a worker.
    std::future<void> submit(std::function<void()> job);
    // Decodes every file's bytes in parallel; returns when all are done, results in order.
    std::vector<std::expected<Image, ImageError>> decode_all(std::span<const std::string> files);

    // Starts reading and decoding these files now, one job each, for a caller that will want
    // them later (the first view of a start, while the window is still opening). One set at a
    // time: a new call drops the previous set.
    void preload(std::vector<std::filesystem::path> files);
    // The preloaded results when `files` is exactly the preloaded set (waiting for any job still
    // running), else nothing; either way the set is handed over or dropped.
    std::optional<std::vector<std::expected<Image, ImageError>>> take_preloaded(std::span<const std::filesystem::path> files);
    // The set being preloaded, for a renderer that sends its pixels on ahead (empty: none).
    // Reading them from another thread is safe; whoever takes the set gets the same pixels.
    using Preloaded = std::shared_future<std::expected<Image, ImageError>>;
    std::vector<Preloaded> preloaded() const { return m_preloaded; }

private:
    void work();

    ImageSettings m_settings;
    PixelPool m_pool;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<void()>> m_jobs;
    bool m_stopping { false };
    std::vector<std::filesystem::path> m_preloaded_files;
    std::vector<Preloaded> m_preloaded;
    std::vector<std::jthread> m_threads;
};

} // namespace engine::gfx
