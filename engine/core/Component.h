#pragma once
// Base of every behaviour attached to a GameObject. The scene owns it through its object.
// Call order: awake (first time the object is active), on_enable, start (once, before the
// component's first update), update (every frame while active and enabled), on_gui (inside the
// immediate-mode GUI pass), on_pointer_down (from the input system), on_disable, on_destroy.

#include "engine/core/Task.h"
#include "engine/core/Weak.h"

#include <glm/vec2.hpp>
#include <memory>

namespace engine {

class Engine;
class GameObject;
class Scene;
class Transform;
struct CloneMap;

struct PointerEvent {
    glm::vec2 position { 0.0f };   // pixels from the bottom-left corner of the window
    int pointer_id { 0 };          // touch index; the mouse is touch 0
};

class Component {
public:
    Component() = default;
    // Copies the enabled flag only: a copy is a fresh component, not yet attached.
    Component(const Component& other) : m_enabled(other.m_enabled) {}
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    GameObject& game_object() const { return *m_object; }
    Transform& transform() const;
    Scene& scene() const;
    Engine& engine() const;

    bool enabled() const { return m_enabled; }
    void set_enabled(bool enabled);
    bool is_active_and_enabled() const;

    // Tasks owned by this component: cancelled when it is destroyed or its scene unloads.
    void start_task(Task task);
    // Cancels every task of this component; safe from inside one of them (the running one
    // stops at its next wait without its frame being destroyed under it).
    void stop_all_tasks();

    // Queues this component for destruction at the end of the frame.
    void destroy();

    Lifetime& lifetime() { return m_lifetime; }

    // A copy for a cloned object; nullptr when the component cannot be cloned.
    virtual std::unique_ptr<Component> clone() const { return nullptr; }
    // After a clone: point references into the original tree at the clone's objects.
    virtual void remap(const CloneMap&) {}

protected:
    virtual void awake() {}
    virtual void on_enable() {}
    virtual void on_disable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void on_gui() {}
    virtual void on_destroy() {}

public:
    virtual void on_pointer_down(const PointerEvent&) {}

private:
    friend class GameObject;
    friend class Scene;
    GameObject* m_object { nullptr };
    bool m_enabled { true };
    bool m_awoken { false };
    bool m_started { false };
    bool m_enable_sent { false };  // on_enable delivered and not yet matched by on_disable
    bool m_destroy_queued { false };
    std::uint64_t m_serial { 0 };  // creation order within the scene
    Lifetime m_lifetime;
};

// Gives a component a clone() by its copy constructor.
template <class Derived>
class Cloneable : public Component {
public:
    std::unique_ptr<Component> clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

} // namespace engine
