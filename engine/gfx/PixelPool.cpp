#include "engine/gfx/PixelPool.h"

#include <algorithm>

namespace engine::gfx {

PixelPool::PixelPool(std::size_t max_free) : m_state(std::make_shared<State>()) { m_state->max_free = max_free; }

Pixels PixelPool::acquire(std::size_t bytes) {
    std::unique_ptr<PixelBuffer> buffer;
    {
        std::lock_guard lock(m_state->mutex);
        auto& idle = m_state->idle;
        auto best = idle.end();
        for (auto it = idle.begin(); it != idle.end(); ++it)
            if ((*it)->capacity() >= bytes && (best == idle.end() || (*it)->capacity() < (*best)->capacity())) best = it;
        if (best != idle.end()) {
            buffer = std::move(*best);
            idle.erase(best);
        }
    }
    if (!buffer) buffer = std::make_unique<PixelBuffer>(bytes);
    buffer->set_size(bytes);
    std::weak_ptr<State> home = m_state;
    return Pixels(buffer.release(), [home](PixelBuffer* released) {
        std::unique_ptr<PixelBuffer> owned(released);
        auto state = home.lock();
        if (!state) return;
        std::lock_guard lock(state->mutex);
        if (state->idle.size() < state->max_free) state->idle.push_back(std::move(owned));
    });
}

Pixels PixelPool::unpooled(std::size_t bytes) {
    auto buffer = std::make_shared<PixelBuffer>(bytes);
    buffer->set_size(bytes);
    return buffer;
}

std::size_t PixelPool::idle_count() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->idle.size();
}

} // namespace engine::gfx
