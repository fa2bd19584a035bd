#pragma once
// RGBA pixel memory for decoded images. Thread-safe; buffers return on release.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace engine::gfx {

// Face-sized buffers are mapped from the system and unmapped when freed, so that memory the
// pool does not keep goes back at once instead of growing the heap. They ask for huge pages
// where the system gives them on request: touching a fresh 16 MB buffer then takes 8 page
// faults instead of 4096 (about a millisecond instead of ten).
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
    // Gives a mapped buffer's memory back to the system at once; the buffer stays usable (its
    // content is then zero). For pixels that now live elsewhere (a texture) and buffers idle in
    // a pool. Small buffers keep theirs.
    void discard();

private:
    void* m_mapping { nullptr };
    std::size_t m_mapping_size { 0 };
    std::uint8_t* m_data { nullptr };
    std::size_t m_capacity { 0 };
    std::size_t m_size { 0 };
    bool m_mapped { false };
};

// A buffer handed out by a pool; going out of scope gives it back (its memory to the system:
// a CPU copy of a picture is not kept once the picture is a texture).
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
    // Buffers handed out and not yet given back: decoded pictures held somewhere.
    std::size_t in_use_count() const;

private:
    struct State {
        std::mutex mutex;
        std::vector<std::unique_ptr<PixelBuffer>> idle;
        std::size_t max_free { 6 };
        std::size_t in_use { 0 };
    };
    std::shared_ptr<State> m_state;
};

} // namespace engine::gfx
