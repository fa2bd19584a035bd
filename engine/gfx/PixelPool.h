#pragma once
// RGBA pixel memory for decoded images, reused between steps: fresh multi-megabyte buffers
// cost more on first touch than the decode itself. Thread-safe; buffers return on release.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace engine::gfx {

class PixelBuffer {
public:
    explicit PixelBuffer(std::size_t capacity)
        : m_data(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)), m_capacity(capacity) {}
    std::uint8_t* data() { return m_data.get(); }
    const std::uint8_t* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    void set_size(std::size_t size) { m_size = size; }

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_capacity { 0 };
    std::size_t m_size { 0 };
};

// A buffer handed out by a pool; going out of scope gives it back.
using Pixels = std::shared_ptr<PixelBuffer>;

class PixelPool {
public:
    // Keeps at most max_free idle buffers; more are freed when they come back.
    explicit PixelPool(std::size_t max_free = 18);

    // A buffer of at least `bytes` (its size() set to bytes); content undefined.
    Pixels acquire(std::size_t bytes);
    // A buffer not taken from any pool (freed on release).
    static Pixels unpooled(std::size_t bytes);

    std::size_t idle_count() const;

private:
    struct State {
        std::mutex mutex;
        std::vector<std::unique_ptr<PixelBuffer>> idle;
        std::size_t max_free { 18 };
    };
    std::shared_ptr<State> m_state;
};

} // namespace engine::gfx
