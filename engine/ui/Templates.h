#pragma once
// Templates: an inactive object tree kept in a scene and cloned, with all its components, for
// each row or item a screen shows.

namespace engine {
class GameObject;
}

namespace engine::ui {

// A copy of `prototype` under `parent`, made active (its components wake now).
GameObject& instantiate_template(const GameObject& prototype, GameObject& parent);

} // namespace engine::ui
