#pragma once
// RGBA pixel memory for decoded images, reused between steps: fresh multi-megabyte buffers
// cost more on first touch than the decode itself. Thread-safe; buffers return on release.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace engine::gfx {

// Face-sized buffers are mapped from the system and unmapped when freed, so that memory the
// pool does not keep goes back at once instead of growing the heap.
class PixelBuffer {
public:
    explicit PixelBuffer(std::size_t capacity);
    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    std::uint8_t* data() { return m_data; }
    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    void set_size(std::size_t size) { m_size = size; }

private:
    std::uint8_t* m_data { nullptr };
    std::size_t m_capacity { 0 };
    std::size_t m_size { 0 };
    bool m_mapped { false };
};

// A buffer handed out by a pool; going out of scope gives it back.
using Pixels = std::shared_ptr<PixelBuffer>;

class PixelPool {
public:
    // Keeps at most max_free idle buffers; more are freed when they come back.
    explicit PixelPool(std::size_t max_free = 6);

    // A buffer of at least `bytes` (its size() set to bytes); content undefined.
    Pixels acquire(std::size_t bytes);
    // A buffer not taken from any pool (freed on release).
    static Pixels unpooled(std::size_t bytes);

    std::size_t idle_count() const;

private:
    struct State {
        std::mutex mutex;
        std::vector<std::unique_ptr<PixelBuffer>> idle;
        std::size_t max_free { 6 };
    };
    std::shared_ptr<State> m_state;
};

} // namespace engine::gfx
