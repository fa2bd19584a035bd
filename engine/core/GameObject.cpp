/*
 * Keeps the object tree and turns changes in it into component callbacks. An object is active only
 * if its own flag and those of its ancestors are set, so switching a flag or moving a subtree
 * compares that combined state before and after, and walks the subtree only when it differs.
 * Ownership moves and callback delivery go through the scene, which also holds the flat component
 * list. The clone map lookups at the end serve Component::remap.
 */
#include "engine/core/GameObject.h"

#include "engine/core/Scene.h"

namespace engine {

GameObject::GameObject(Scene& scene, std::string name) : m_scene(scene), m_name(std::move(name)) {}

GameObject::~GameObject() {
    // The lifetime ends before anything is freed, so destructors of children and components run
    // with it already over.
    m_lifetime.end();
    // Children first, then this object's components, newest first.
    m_children.clear();
    while (!m_components.empty()) m_components.pop_back();
}

bool GameObject::active_in_hierarchy() const {
    for (const GameObject* o = this; o; o = o->m_parent)
        if (!o->m_active) return false;
    return true;
}

void GameObject::set_active(bool active) {
    if (m_active == active) return;
    const bool was = active_in_hierarchy();
    m_active = active;
    // Clearing the flag under an inactive parent changes nothing in effect: the state is false
    // before and after, so no callback is sent.
    if (active_in_hierarchy() != was) propagate_active(was);
}

// was_active is the state before the change: true sends on_disable, false sends awake where still
// due and on_enable.
void GameObject::propagate_active(bool was_active) {
    // Only objects whose own flag is set change state with their parent.
    if (!m_active && !was_active) return;
    // on_enable / on_disable may add components or children, which moves these lists: walk
    // copies. What is added meanwhile gets its own activation when attached; nothing is freed
    // before the end of the frame.
    std::vector<Component*> components;
    components.reserve(m_components.size());
    for (const auto& component : m_components) components.push_back(component.get());
    for (Component* component : components) {
        if (was_active) m_scene.deliver_deactivation(*component);
        else m_scene.deliver_activation(*component);
    }
    // A child whose own flag is off was inactive before and stays so, and its whole subtree is
    // skipped with it.
    for (GameObject* child : children())
        if (child->m_active) child->propagate_active(was_active);
}

void GameObject::set_parent(GameObject* parent, bool keep_world) {
    if (parent == m_parent) return;
    for (GameObject* p = parent; p; p = p->m_parent)
        if (p == this) return;  // would make a cycle
    // The pose and the active state must be read under the old parent, before reparent changes the
    // chain they depend on. Scale is not restored.
    const glm::vec3 world_position = m_transform.position();
    const glm::quat world_rotation = m_transform.rotation();
    const bool was = active_in_hierarchy();
    m_scene.reparent(*this, parent);
    if (keep_world) {
        m_transform.set_position(world_position);
        m_transform.set_rotation(world_rotation);
    }
    if (active_in_hierarchy() != was) propagate_active(was);
}

std::vector<GameObject*> GameObject::children() const {
    std::vector<GameObject*> out;
    out.reserve(m_children.size());
    for (const auto& child : m_children) out.push_back(child.get());
    return out;
}

GameObject* GameObject::find_child(std::string_view path) const {
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    // A name without a slash is compared with direct children only. For "a/b", if the first child
    // "a" has no "b", the next child called "a" is tried.
    for (const auto& child : m_children) {
        if (child->m_name != head) continue;
        if (slash == std::string_view::npos) return child.get();
        if (GameObject* found = child->find_child(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

std::string GameObject::path() const {
    if (!m_parent) return m_name;
    return m_parent->path() + "/" + m_name;
}

GameObject& GameObject::create_child(std::string name) { return m_scene.create(std::move(name), this); }

void GameObject::attach(std::unique_ptr<Component> component) {
    Component& ref = *component;
    // The owner is set and the component listed before activation, because awake may already call
    // game_object() or look up its siblings. While the scene is building, activation does nothing
    // and is made up for later.
    ref.m_object = this;
    m_components.push_back(std::move(component));
    m_scene.register_component(ref);
    m_scene.deliver_activation(ref);
}

void GameObject::destroy() { m_scene.queue_destroy(*this); }

GameObject* CloneMap::object(const GameObject* original) const {
    for (const auto& [from, to] : objects)
        if (from == original) return to;
    // A null original matches no entry and comes back as null.
    return const_cast<GameObject*>(original);
}

Component* CloneMap::component(const Component* original) const {
    for (const auto& [from, to] : components)
        if (from == original) return to;
    // A component whose clone() returned nullptr has no entry either, so references to it keep
    // pointing at the original.
    return const_cast<Component*>(original);
}

} // namespace engine
