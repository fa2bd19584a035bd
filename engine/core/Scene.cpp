/*
 * Owns the object trees of a scene and decides when each component callback is delivered.
 * Components sit in one flat list in order of attachment, which starts, updates and GUI calls
 * follow, while per-component flags keep awake and start from repeating and pair on_enable with
 * on_disable. Destruction is queued and carried out at the end of the frame, so the passes can
 * walk copies of the list without meeting freed components. The manager swaps scenes at that same
 * point: it tears down the old one, lets a factory fill the new one with callbacks held back, then
 * wakes it.
 */
#include "engine/core/Scene.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <unordered_set>

namespace engine {

Scene::Scene(Engine& engine, std::string name) : m_engine(engine), m_name(std::move(name)) {}

Scene::~Scene() { destroy_everything(); }

GameObject& Scene::create(std::string name, GameObject* parent) {
    auto object = std::make_unique<GameObject>(*this, std::move(name));
    GameObject& ref = *object;
    if (parent) {
        ref.m_parent = parent;
        parent->m_children.push_back(std::move(object));
    } else {
        m_roots.push_back(std::move(object));
    }
    // No activation is needed here, as a new object has no components yet; attach handles each one
    // later.
    return ref;
}

GameObject& copy_tree(Scene& scene, const GameObject& original, GameObject* parent, CloneMap& map) {
    GameObject& copy = scene.create(original.name(), parent);
    copy.transform().set_local_position(original.transform().local_position());
    copy.transform().set_local_rotation(original.transform().local_rotation());
    copy.transform().set_local_scale(original.transform().local_scale());
    // Set while the copy has no components, so the change sends no callbacks.
    copy.set_active(original.active_self());
    map.objects.emplace_back(&original, &copy);
    for (const auto& component : original.components()) {
        std::unique_ptr<Component> cloned = component->clone();
        // A component that cannot be cloned is left out of the copy without an error.
        if (!cloned) continue;
        map.components.emplace_back(component.get(), cloned.get());
        copy.attach(std::move(cloned));
    }
    for (GameObject* child : original.children()) copy_tree(scene, *child, &copy, map);
    return copy;
}

GameObject& Scene::instantiate(const GameObject& original, GameObject* parent) {
    // The former value is restored rather than cleared, so cloning inside a scene factory leaves
    // the waking to wake_all.
    const bool was_building = m_building;
    m_building = true;  // wake the copy only once it is whole
    CloneMap map;
    GameObject& copy = copy_tree(*this, original, parent, map);
    // Remapping waits until the whole tree is copied; otherwise a reference to an object copied
    // later would still resolve to the original.
    for (auto& [from, to] : map.components) to->remap(map);
    m_building = was_building;
    if (!m_building)
        for (auto& [from, to] : map.components) deliver_activation(*to);
    return copy;
}

// Depth-first search by name; inactive subtrees are skipped unless asked for.
static GameObject* find_depth_first(GameObject& object, std::string_view name, bool include_inactive) {
    // The own flag is enough: the search starts at a root and stops at inactive objects, so those
    // above are known to be active.
    if (!include_inactive && !object.active_self()) return nullptr;
    if (object.name() == name) return &object;
    for (GameObject* child : object.children())
        if (GameObject* found = find_depth_first(*child, name, include_inactive)) return found;
    return nullptr;
}

static GameObject* find_impl(const std::vector<std::unique_ptr<GameObject>>& roots, std::string_view name_or_path,
                             bool include_inactive) {
    // "/Root/Child" and "Root/Child" are the same path. "/Name" becomes a plain name and is
    // searched at any depth.
    if (name_or_path.starts_with('/')) name_or_path.remove_prefix(1);
    const auto slash = name_or_path.find('/');
    if (slash == std::string_view::npos) {
        for (const auto& root : roots)
            if (GameObject* found = find_depth_first(*root, name_or_path, include_inactive)) return found;
        return nullptr;
    }
    const std::string_view head = name_or_path.substr(0, slash);
    for (const auto& root : roots) {
        if (root->name() != head) continue;
        GameObject* found = root->find_child(name_or_path.substr(slash + 1));
        // find_child ignores active flags, so the whole chain is checked here. An inactive match
        // does not end the search; another root of the same name may still supply one.
        if (found && (include_inactive || found->active_in_hierarchy())) return found;
    }
    return nullptr;
}

GameObject* Scene::find(std::string_view name_or_path) const { return find_impl(m_roots, name_or_path, false); }

GameObject* Scene::find_any(std::string_view name_or_path) const { return find_impl(m_roots, name_or_path, true); }

std::vector<GameObject*> Scene::roots() const {
    std::vector<GameObject*> out;
    for (const auto& root : m_roots) out.push_back(root.get());
    return out;
}

void Scene::register_component(Component& component) {
    component.m_serial = m_next_serial++;
    m_components.push_back(&component);
}

// An object queued for destruction stops getting callbacks through this test at once, although it
// is freed only at the end of the frame.
static bool live(const Component& c) {
    return c.enabled() && !c.game_object().destroy_queued() && c.is_active_and_enabled();
}

void Scene::deliver_activation(Component& component) {
    if (m_building) return;
    if (component.m_destroy_queued || !component.game_object().active_in_hierarchy()) return;
    if (!component.m_awoken) {
        // The flag is set before the call, so an awake that switches its object off and on does
        // not get a second awake.
        component.m_awoken = true;
        component.awake();
    }
    // Tested after awake, which may have disabled the component or queued its object. A disabled
    // component still gets awake, but no on_enable.
    if (live(component) && !component.m_enable_sent) {
        component.m_enable_sent = true;
        component.on_enable();
    }
}

void Scene::deliver_deactivation(Component& component) {
    // Without a delivered on_enable there is nothing to match, so repeated calls, such as
    // disabling and then destroying, send one on_disable.
    if (!component.m_enable_sent) return;
    component.m_enable_sent = false;
    component.on_disable();
}

void Scene::wake_all() {
    // Cleared first, so that components attached from inside an awake are activated at once by
    // attach; they are not in the copy walked below.
    m_building = false;
    // Every awake first, then every on_enable, all before any start.
    const std::vector<Component*> all = m_components;
    for (Component* c : all)
        if (!c->m_awoken && !c->m_destroy_queued && c->game_object().active_in_hierarchy()) {
            c->m_awoken = true;
            c->awake();
        }
    // The flag test skips components already enabled during the first pass, for example by a
    // set_active call in another awake.
    for (Component* c : all)
        if (c->m_awoken && live(*c) && !c->m_enable_sent) {
            c->m_enable_sent = true;
            c->on_enable();
        }
}

void Scene::run_starts() {
    // A component attached by a start is not in this copy and waits for the next frame. One added
    // during an update in frame 5 gets awake and on_enable at once if active, then start and its
    // first update in frame 6.
    const std::vector<Component*> all = m_components;
    for (Component* c : all)
        if (!c->m_started && c->m_awoken && live(*c)) {
            c->m_started = true;
            c->start();
        }
}

void Scene::run_updates() {
    const std::vector<Component*> all = m_components;
    // The state is tested just before each call, so a component disabled by an earlier update in
    // the same pass is skipped.
    for (Component* c : all)
        if (c->m_started && live(*c)) c->update();
}

void Scene::run_gui() {
    const std::vector<Component*> all = m_components;
    // Requires start to have run, so a component created during this frame's updates is first
    // drawn in the next frame.
    for (Component* c : all)
        if (c->m_started && live(*c)) c->on_gui();
}

void Scene::queue_destroy(GameObject& object) {
    if (object.m_destroy_queued) return;
    object.m_destroy_queued = true;
    // Held weakly, because destroying an ancestor first may free the object before its own turn.
    m_destroy_objects.emplace_back(&object);
}

void Scene::queue_destroy(Component& component) {
    if (component.m_destroy_queued) return;
    component.m_destroy_queued = true;
    m_destroy_components.emplace_back(&component);
}

void Scene::call_destroy(GameObject& object) {
    // Descendants get on_destroy before their ancestors, and on_disable comes just before it for
    // each component.
    for (GameObject* child : object.children()) call_destroy(*child);
    for (auto& component : object.m_components) {
        deliver_deactivation(*component);
        component->on_destroy();
    }
}

// Moves ownership out of the parent's list or the roots. The caller then holds the sole owner, and
// dropping it frees the subtree. m_parent is left as it was.
std::unique_ptr<GameObject> Scene::detach(GameObject& object) {
    auto& list = object.m_parent ? object.m_parent->m_children : m_roots;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &object; });
    if (it == list.end()) return nullptr;
    std::unique_ptr<GameObject> owned = std::move(*it);
    list.erase(it);
    return owned;
}

void Scene::reparent(GameObject& object, GameObject* new_parent) {
    std::unique_ptr<GameObject> owned = detach(object);
    if (!owned) return;
    // Changed only after detach, which uses the old parent to find the owning list. The object
    // becomes the last of its new siblings, and the caller sends any activation change.
    object.m_parent = new_parent;
    if (new_parent) new_parent->m_children.push_back(std::move(owned));
    else m_roots.push_back(std::move(owned));
}

static void collect_components(GameObject& object, std::unordered_set<const Component*>& out) {
    for (const auto& c : object.components()) out.insert(c.get());
    for (GameObject* child : object.children()) collect_components(*child, out);
}

void Scene::flush_destroyed() {
    // on_destroy may queue more; keep going until nothing is left.
    while (!m_destroy_objects.empty() || !m_destroy_components.empty()) {
        // The queue is taken over whole, so whatever on_destroy queues lands in a fresh list and
        // is handled in the next round.
        std::vector<Weak<Component>> components = std::move(m_destroy_components);
        m_destroy_components.clear();
        for (auto& weak : components) {
            Component* c = weak.get();
            if (!c) continue;
            deliver_deactivation(*c);
            c->on_destroy();
            // The raw pointer leaves the flat list before the component is freed, so later passes
            // cannot reach it.
            std::erase(m_components, c);
            auto& list = c->game_object().m_components;
            auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == c; });
            if (it != list.end()) {
                // Taken out of the object's list first, so the destructor runs when the list no
                // longer holds the component.
                std::unique_ptr<Component> owned = std::move(*it);
                list.erase(it);
            }
        }
        std::vector<Weak<GameObject>> objects = std::move(m_destroy_objects);
        m_destroy_objects.clear();
        for (auto& weak : objects) {
            GameObject* object = weak.get();
            // If a parent and then its child were queued, freeing the parent has already freed the
            // child, and the child's entry is empty here.
            if (!object) continue;
            call_destroy(*object);
            if (!weak) continue;
            std::unordered_set<const Component*> gone;
            // The subtree's components are gathered while they still exist. Their pointers must
            // leave the flat list before owned goes out of scope and frees the subtree.
            collect_components(*object, gone);
            std::erase_if(m_components, [&](Component* c) { return gone.contains(c); });
            std::unique_ptr<GameObject> owned = detach(*object);
        }
    }
}

// Sends all on_disable calls, then all on_destroy calls, while the whole tree still exists, and
// cancels the scene's tasks before freeing objects. unload calls this and the destructor calls it
// again; by then the component list is empty, so no callback repeats.
void Scene::destroy_everything() {
    const std::vector<Component*> all = m_components;
    for (Component* c : all) deliver_deactivation(*c);
    for (Component* c : all) c->on_destroy();
    m_engine.tasks().cancel_owner(this);
    m_components.clear();
    m_destroy_objects.clear();
    m_destroy_components.clear();
    while (!m_roots.empty()) m_roots.pop_back();
}

// ---- SceneManager ---------------------------------------------------------------------------

SceneManager::~SceneManager() { unload(); }

void SceneManager::register_scene(std::string name, SceneFactory factory) {
    for (auto& [n, f] : m_factories)
        if (n == name) {
            // Registering a name again replaces its factory and keeps its place in the list.
            f = std::move(factory);
            return;
        }
    m_factories.emplace_back(std::move(name), std::move(factory));
}

bool SceneManager::has_scene(std::string_view name) const {
    return std::any_of(m_factories.begin(), m_factories.end(), [&](const auto& p) { return p.first == name; });
}

std::vector<std::string> SceneManager::scene_names() const {
    std::vector<std::string> out;
    for (const auto& [n, f] : m_factories) out.push_back(n);
    return out;
}

bool SceneManager::load(std::string_view name) {
    if (!has_scene(name)) {
        log_error("Scene '" + std::string(name) + "' couldn't be loaded because it has not been added to the build settings");
        return false;
    }
    // Only recorded here; the change happens in apply_pending. Of several loads in one frame the
    // last valid one wins, and a failed one leaves an earlier request standing.
    m_pending = std::string(name);
    return true;
}

void SceneManager::unload() {
    if (!m_active) return;
    // m_active is already null while the old scene's callbacks run, so a nested unload returns at
    // once.
    std::unique_ptr<Scene> old = std::move(m_active);
    old->destroy_everything();
    old.reset();
}

void SceneManager::apply_pending() {
    if (m_pending.empty()) return;
    // Emptied before any callback runs, so a load() made by the old scene's on_destroy or the new
    // scene's awake stays pending for the next call. Loading the active scene's own name rebuilds
    // it.
    const std::string name = std::exchange(m_pending, {});
    unload();
    auto it = std::find_if(m_factories.begin(), m_factories.end(), [&](const auto& p) { return p.first == name; });
    m_active = std::make_unique<Scene>(m_engine, name);
    ++m_loads;
    // Holds back awake and on_enable while the factory attaches components, so that wake_all can
    // deliver them with the scene complete.
    m_active->set_building(true);
    it->second(*m_active);
    m_active->wake_all();
}

} // namespace engine
