#pragma once
// A shader and the textures bound to its named slots. Shared by whoever uses it (the scene's
// render settings, the viewer); holding a material keeps its textures alive.

#include "engine/gfx/Shader.h"
#include "engine/gfx/Texture.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace engine::gfx {

class Material {
public:
    explicit Material(const Shader* shader) : m_shader(shader) {}

    const Shader* shader() const { return m_shader; }
    // Binds a texture to a slot; false (and nothing bound) for a slot the shader lacks.
    bool set_texture(std::string_view slot, std::shared_ptr<Texture> texture);
    std::shared_ptr<Texture> get_texture(std::string_view slot) const;
    const std::map<std::string, std::shared_ptr<Texture>, std::less<>>& textures() const { return m_textures; }

private:
    const Shader* m_shader { nullptr };
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> m_textures;
};

} // namespace engine::gfx
