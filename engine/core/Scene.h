#pragma once
// A named screen: the root objects and, through them, every object and component it owns.
// Built by the factory registered for its name; the SceneManager runs its lifecycle.

#include "engine/core/GameObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Engine;

class Scene {
public:
    Scene(Engine& engine, std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return m_name; }
    Engine& engine() const { return m_engine; }

    // A new root object (or a child of parent). Usable at once.
    GameObject& create(std::string name, GameObject* parent = nullptr);
    // Copies original's tree with every cloneable component, under parent; the copy's components
    // wake now if it is active. The copy keeps original's active flag.
    GameObject& instantiate(const GameObject& original, GameObject* parent = nullptr);

    // An active object by name or "a/b" path (first match in depth-first order); nullptr if none.
    GameObject* find(std::string_view name_or_path) const;
    // The same, inactive objects included.
    GameObject* find_any(std::string_view name_or_path) const;
    template <class T> T* find_component(bool include_inactive = false) const {
        for (const auto& root : m_roots)
            if (T* t = root->get_component_in_children<T>(include_inactive)) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> find_components(bool include_inactive = false) const {
        std::vector<T*> out;
        for (const auto& root : m_roots)
            for (T* t : root->get_components_in_children<T>(include_inactive)) out.push_back(t);
        return out;
    }
    std::vector<GameObject*> roots() const;

    // ---- Driven by the engine -----------------------------------------------------------
    void wake_all();            // after the factory: every awake and on_enable, before any start
    void run_starts();          // components that have not started yet, in creation order
    void run_updates();
    void run_gui();
    void flush_destroyed();     // end of frame: queued objects and components go
    void destroy_everything();  // unload: on_disable and on_destroy for all, then free

    // ---- Used by GameObject and Component -----------------------------------------------
    void register_component(Component& component);
    void queue_destroy(GameObject& object);
    void queue_destroy(Component& component);
    void reparent(GameObject& object, GameObject* new_parent);
    void deliver_activation(Component& component);   // awake/enable when it becomes live
    void deliver_deactivation(Component& component); // on_disable when it stops being live
    bool building() const { return m_building; }
    void set_building(bool building) { m_building = building; }

private:
    void call_destroy(GameObject& object);
    std::unique_ptr<GameObject> detach(GameObject& object);
    std::vector<Component*> live_components() const;

    Engine& m_engine;
    std::string m_name;
    std::vector<std::unique_ptr<GameObject>> m_roots;
    std::vector<Component*> m_components;  // creation order
    std::vector<Weak<GameObject>> m_destroy_objects;
    std::vector<Weak<Component>> m_destroy_components;
    std::uint64_t m_next_serial { 1 };
    bool m_building { false };
};

using SceneFactory = std::function<void(Scene&)>;

// Scenes by name; a load happens at the end of the frame (the last request of a frame wins).
class SceneManager {
public:
    explicit SceneManager(Engine& engine) : m_engine(engine) {}
    ~SceneManager();

    void register_scene(std::string name, SceneFactory factory);
    bool has_scene(std::string_view name) const;
    std::vector<std::string> scene_names() const;

    // Queues a load; false (and a log line) for an unknown name.
    bool load(std::string_view name);
    bool load_pending() const { return !m_pending.empty(); }
    Scene* active() const { return m_active.get(); }
    std::string active_name() const { return m_active ? m_active->name() : std::string(); }
    std::uint64_t loads() const { return m_loads; }

    // End of frame: destroys the old scene (everything it owns), builds and wakes the new one.
    void apply_pending();
    void unload();

private:
    Engine& m_engine;
    std::vector<std::pair<std::string, SceneFactory>> m_factories;
    std::string m_pending;
    std::unique_ptr<Scene> m_active;
    std::uint64_t m_loads { 0 };
};

} // namespace engine
