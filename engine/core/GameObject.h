#pragma once
// A named node of a scene: a transform, an active flag, children and components.
// Owned by its parent (or by the scene for a root object); destroyed only at the end of a frame.

#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/core/Weak.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Scene;
struct CloneMap;

class GameObject {
public:
    GameObject(Scene& scene, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return m_name; }
    void set_name(std::string name) { m_name = std::move(name); }
    Transform& transform() { return m_transform; }
    const Transform& transform() const { return m_transform; }
    Scene& scene() const { return m_scene; }

    // Active flag of this object, and whether it and all its parents are active.
    bool active_self() const { return m_active; }
    bool active_in_hierarchy() const;
    void set_active(bool active);

    GameObject* parent() const { return m_parent; }
    // Moves this object under parent (nullptr: a root). keep_world keeps its world pose.
    void set_parent(GameObject* parent, bool keep_world = true);
    std::vector<GameObject*> children() const;
    std::size_t child_count() const { return m_children.size(); }
    GameObject* child(std::size_t index) const { return m_children.at(index).get(); }
    // A descendant by name or "a/b/c" path, active or not; nullptr when absent.
    GameObject* find_child(std::string_view path) const;
    // "Root/Child/Leaf" from the scene's root.
    std::string path() const;
    GameObject& create_child(std::string name);

    template <class T, class... Args> T& add_component(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        attach(std::move(component));
        return ref;
    }
    template <class T> T* get_component() const {
        for (const auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->m_destroy_queued) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> get_components() const {
        std::vector<T*> out;
        for (const auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->m_destroy_queued) out.push_back(t);
        return out;
    }
    // Depth-first from this object; inactive objects only when asked.
    template <class T> T* get_component_in_children(bool include_inactive = false) const {
        if (!include_inactive && !active_in_hierarchy()) return nullptr;
        if (T* t = get_component<T>()) return t;
        for (const auto& child : m_children)
            if (T* t = child->get_component_in_children<T>(include_inactive)) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> get_components_in_children(bool include_inactive = false) const {
        std::vector<T*> out;
        collect_in_children<T>(out, include_inactive);
        return out;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

    // Queues this object and its subtree for destruction at the end of the frame.
    void destroy();
    bool destroy_queued() const { return m_destroy_queued; }

    Lifetime& lifetime() { return m_lifetime; }

private:
    friend class Scene;
    friend GameObject& copy_tree(Scene&, const GameObject&, GameObject*, CloneMap&);
    void attach(std::unique_ptr<Component> component);
    void propagate_active(bool was_active);
    template <class T> void collect_in_children(std::vector<T*>& out, bool include_inactive) const {
        if (!include_inactive && !active_in_hierarchy()) return;
        for (T* t : get_components<T>()) out.push_back(t);
        for (const auto& child : m_children) child->collect_in_children<T>(out, include_inactive);
    }

    Scene& m_scene;
    std::string m_name;
    Transform m_transform { *this };
    bool m_active { true };
    bool m_destroy_queued { false };
    GameObject* m_parent { nullptr };
    std::vector<std::unique_ptr<GameObject>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
    Lifetime m_lifetime;
};

// Original-to-clone correspondence handed to Component::remap after a clone.
struct CloneMap {
    std::vector<std::pair<const GameObject*, GameObject*>> objects;
    std::vector<std::pair<const Component*, Component*>> components;
    GameObject* object(const GameObject* original) const;   // original itself when outside the clone
    Component* component(const Component* original) const;
};

} // namespace engine
