#pragma once
// The engine's built-in shaders, found by name. A shader here is its name and its texture
// slots; each renderer knows how to draw the ones it supports. Immutable, never freed.

#include <string_view>
#include <vector>

namespace engine::gfx {

class Shader {
public:
    // nullptr for a name the engine does not have.
    static const Shader* find(std::string_view name);

    std::string_view name() const { return m_name; }
    const std::vector<std::string_view>& slots() const { return m_slots; }
    bool has_slot(std::string_view slot) const;

    Shader(std::string_view name, std::vector<std::string_view> slots) : m_name(name), m_slots(std::move(slots)) {}

private:
    std::string_view m_name;
    std::vector<std::string_view> m_slots;
};

// The six-sided skybox: the slots of CubeFaces.h.
inline constexpr std::string_view skybox_shader_name = "Mobile/Skybox";

} // namespace engine::gfx
