/*
 * Runs image jobs on a fixed set of threads fed by one mutex-guarded queue. submit wraps a job in
 * a packaged_task, queues it and wakes a worker; each worker loops in work until the destructor
 * sets m_stopping and the queue is empty. decode_all waits for its own jobs, while preload returns
 * at once and take_preloaded collects later. Jobs carry a copy of the size cap, so limit_face_size
 * does not reach those already queued.
 */
#include "engine/gfx/ImageWorkers.h"

#include "engine/platform/Files.h"

#include <algorithm>
#include <utility>

namespace engine::gfx {

ImageWorkers::ImageWorkers(ImageSettings settings, unsigned threads) : m_settings(settings) {
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
    // thread.
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned i = 0; i < threads; ++i) m_threads.emplace_back([this] { work(); });
}

ImageWorkers::~ImageWorkers() {
    {
        // Set under the lock, or a worker between testing its wait condition and going to sleep
        // could miss the wake-up.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_threads.clear();  // joins
}

void ImageWorkers::limit_face_size(int renderer_max) {
    if (renderer_max > 0) m_settings.max_face_size = std::min(m_settings.max_face_size, renderer_max);
}

std::future<void> ImageWorkers::submit(std::function<void()> job) {
    std::packaged_task<void()> task(std::move(job));
    std::future<void> done = task.get_future();
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(task));
    }
    m_wake.notify_one();
    return done;
}

std::vector<std::expected<Image, ImageError>> ImageWorkers::decode_all(std::span<const std::string> files) {
    // Sized before the first job starts, so each job writes its own element without a lock and no
    // element moves.
    std::vector<std::expected<Image, ImageError>> results(files.size(), std::unexpected(ImageError { "not decoded" }));
    const DecodeOptions options = decode_options();
    std::vector<std::future<void>> pending;
    pending.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        pending.push_back(submit([&, i] { results[i] = decode_image(files[i], options); }));
    for (auto& f : pending) f.get();
    return results;
}

void ImageWorkers::preload(std::vector<std::filesystem::path> files) {
    m_preloaded.clear();
    const DecodeOptions options = decode_options();
    for (const std::filesystem::path& file : files) {
        // std::function needs a copyable callable and a promise can only be moved, so the job
        // holds it through a shared_ptr.
        auto result = std::make_shared<std::promise<std::expected<Image, ImageError>>>();
        m_preloaded.push_back(result->get_future().share());
        submit([file, options, result] {
            auto bytes = read_file(file);
            if (!bytes) result->set_value(std::unexpected(ImageError { bytes.error().message }));
            else result->set_value(decode_image(*bytes, options));
        });
    }
    m_preloaded_files = std::move(files);
}

std::optional<std::vector<std::expected<Image, ImageError>>>
ImageWorkers::take_preloaded(std::span<const std::filesystem::path> files) {
    auto preloaded = std::exchange(m_preloaded, {});
    const auto preloaded_files = std::exchange(m_preloaded_files, {});
    if (preloaded.empty() || !std::equal(files.begin(), files.end(), preloaded_files.begin(), preloaded_files.end()))
        return std::nullopt;  // a job still running finishes into a result nobody keeps
    std::vector<std::expected<Image, ImageError>> results;
    results.reserve(preloaded.size());
    for (auto& result : preloaded) results.push_back(result.get());
    for (const auto& image : results)  // decoded before the renderer lowered the size cap
        if (image && std::max(image->width, image->height) > m_settings.max_face_size) return std::nullopt;
    return results;
}

void ImageWorkers::work() {
    for (;;) {
        std::packaged_task<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping && m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs unlocked so that other workers can take jobs meanwhile; an exception ends up in the
        // job's future, not in this thread.
        job();
    }
}

} // namespace engine::gfx
