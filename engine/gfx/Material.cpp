/*
 * Keeps textures by slot name: set_texture stores one only after the shader confirms the slot, and
 * get_texture returns nullptr for an unbound slot.
 */
#include "engine/gfx/Material.h"

namespace engine::gfx {

bool Material::set_texture(std::string_view slot, std::shared_ptr<Texture> texture) {
    if (!m_shader || !m_shader->has_slot(slot)) return false;
    m_textures[std::string(slot)] = std::move(texture);
    return true;
}

std::shared_ptr<Texture> Material::get_texture(std::string_view slot) const {
    auto it = m_textures.find(slot);
    return it == m_textures.end() ? nullptr : it->second;
}

} // namespace engine::gfx
