/*
 * Ties a component to its object's scene and engine: the accessors go through m_object, tasks are
 * started and cancelled with the component as their owner, and changes of activation or
 * destruction are handed to the scene.
 */
#include "engine/core/Component.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace engine {

Component::~Component() {
    m_lifetime.end();
    if (m_object) m_object->scene().engine().tasks().cancel_owner(this);
}

Transform& Component::transform() const { return m_object->transform(); }
Scene& Component::scene() const { return m_object->scene(); }
Engine& Component::engine() const { return m_object->scene().engine(); }

bool Component::is_active_and_enabled() const {
    return m_enabled && !m_destroy_queued && m_object && m_object->active_in_hierarchy();
}

void Component::set_enabled(bool enabled) {
    if (m_enabled == enabled) return;
    // Stored before delivery, so is_active_and_enabled already reflects the new flag while the
    // scene handles the change.
    m_enabled = enabled;
    if (!m_object) return;
    if (enabled) scene().deliver_activation(*this);
    else scene().deliver_deactivation(*this);
}

void Component::start_task(Task task) { engine().tasks().start(this, std::move(task)); }

void Component::stop_all_tasks() { engine().tasks().cancel_owner(this); }

void Component::destroy() {
    if (m_object) scene().queue_destroy(*this);
}

} // namespace engine
