/*
 * Clones a prototype into its new parent's scene, already parented, before the copy is made
 * active.
 */
#include "engine/ui/Templates.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace engine::ui {

GameObject& instantiate_template(const GameObject& prototype, GameObject& parent) {
    GameObject& copy = parent.scene().instantiate(prototype, &parent);
    copy.set_active(true);
    return copy;
}

} // namespace engine::ui
