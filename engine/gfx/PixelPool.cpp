/*
 * Hands out pixel buffers whose shared_ptr deleter brings them back to the pool. acquire reuses an
 * idle buffer or creates one; on release the deleter discards the memory, then keeps the buffer or
 * frees it if max_free are already idle. The mutex in State guards the idle list and the in-use
 * count, since buffers may be released on any thread.
 */
#include "engine/gfx/PixelPool.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace engine::gfx {

namespace {
constexpr std::size_t map_threshold = 1 << 20;
constexpr std::size_t huge_page = 2 << 20;
}

PixelBuffer::PixelBuffer(std::size_t capacity) : m_capacity(std::max<std::size_t>(capacity, 1)) {
    if (m_capacity >= map_threshold) {
        // One huge page more than asked, so that the buffer can start on a huge-page boundary.
        m_mapping_size = m_capacity + huge_page;
        void* p = mmap(nullptr, m_mapping_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        m_mapping = p;
        // Rounds up to the next 2 MB boundary: 0x301000 becomes 0x400000. The shift is always less
        // than the extra huge page, so m_capacity bytes still fit. munmap needs the unshifted
        // address, which m_mapping keeps.
        const auto at = (reinterpret_cast<std::uintptr_t>(p) + huge_page - 1) & ~std::uintptr_t(huge_page - 1);
        m_data = reinterpret_cast<std::uint8_t*>(at);
        madvise(m_data, m_capacity, MADV_HUGEPAGE);  // a request: refused where huge pages are off
        m_mapped = true;
        return;
    }
    m_data = new std::uint8_t[m_capacity];
}

PixelBuffer::~PixelBuffer() {
    if (m_mapped) munmap(m_mapping, m_mapping_size);
    else delete[] m_data;
}

void PixelBuffer::discard() {
    if (m_mapped) madvise(m_data, m_capacity, MADV_DONTNEED);
}

PixelPool::PixelPool(std::size_t max_free) : m_state(std::make_shared<State>()) { m_state->max_free = max_free; }

Pixels PixelPool::acquire(std::size_t bytes) {
    std::unique_ptr<PixelBuffer> buffer;
    {
        std::lock_guard lock(m_state->mutex);
        auto& idle = m_state->idle;
        auto best = idle.end();
        // Best fit, so that small requests leave the large buffers alone: with 64, 16 and 4 MB
        // idle, a request for 10 MB takes the 16.
        for (auto it = idle.begin(); it != idle.end(); ++it)
            if ((*it)->capacity() >= bytes && (best == idle.end() || (*it)->capacity() < (*best)->capacity())) best = it;
        if (best != idle.end()) {
            buffer = std::move(*best);
            idle.erase(best);
        }
        ++m_state->in_use;
    }
    // Allocated after the lock is dropped, so that a slow mapping does not hold up other threads.
    if (!buffer) buffer = std::make_unique<PixelBuffer>(bytes);
    buffer->set_size(bytes);
    // Weak, so that a buffer may outlive the pool; its deleter then finds no state and simply
    // frees it.
    std::weak_ptr<State> home = m_state;
    return Pixels(buffer.release(), [home](PixelBuffer* released) {
        // Declared before the lock and so destroyed after it: a surplus buffer is unmapped with
        // the mutex already released.
        std::unique_ptr<PixelBuffer> owned(released);
        auto state = home.lock();
        if (!state) return;
        owned->discard();  // an idle buffer keeps its address range; its memory goes back
        std::lock_guard lock(state->mutex);
        --state->in_use;
        if (state->idle.size() < state->max_free) state->idle.push_back(std::move(owned));
    });
}

Pixels PixelPool::unpooled(std::size_t bytes) {
    auto buffer = std::make_shared<PixelBuffer>(bytes);
    buffer->set_size(bytes);
    return buffer;
}

std::size_t PixelPool::in_use_count() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->in_use;
}

std::size_t PixelPool::idle_count() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->idle.size();
}

} // namespace engine::gfx
