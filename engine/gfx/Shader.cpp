/*
 * Builds one constant table of shaders on the first lookup and searches it by name; the table
 * never changes afterwards, so pointers into it stay good for later callers.
 */
#include "engine/gfx/Shader.h"

#include "engine/gfx/CubeFaces.h"

#include <algorithm>

namespace engine::gfx {

namespace {
// Slot order follows cube_side_frames, one slot per frame.
std::vector<std::string_view> skybox_slots() {
    std::vector<std::string_view> slots;
    for (const CubeSideFrame& frame : cube_side_frames) slots.push_back(frame.slot);
    return slots;
}

const std::vector<Shader>& builtin_shaders() {
    static const std::vector<Shader> shaders { Shader(skybox_shader_name, skybox_slots()) };
    return shaders;
}
} // namespace

const Shader* Shader::find(std::string_view name) {
    for (const Shader& shader : builtin_shaders())
        if (shader.name() == name) return &shader;
    return nullptr;
}

bool Shader::has_slot(std::string_view slot) const {
    return std::find(m_slots.begin(), m_slots.end(), slot) != m_slots.end();
}

} // namespace engine::gfx
