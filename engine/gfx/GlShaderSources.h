#pragma once
// The GLSL of the renderer's programs: the textured one (skybox sides, the eye images), the world
// panels' one and the flat-colour one (reticles). Kept apart so that a benchmark's window floor compiles exactly these.

namespace engine::gfx {

inline constexpr const char* textured_vs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_uv;
uniform mat4 u_matrix;
out vec2 v_uv;
void main() { v_uv = a_uv; gl_Position = u_matrix * vec4(a_pos, 1.0); }
)";
inline constexpr const char* textured_fs = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_tex;
out vec4 o_colour;
void main() { o_colour = vec4(texture(u_tex, v_uv).rgb, 1.0); }
)";
// A world panel's picture: Dear ImGui drew it with premultiplied-looking alpha over clear.
inline constexpr const char* panel_fs = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_tex;
out vec4 o_colour;
void main() { o_colour = texture(u_tex, v_uv); }
)";
inline constexpr const char* colour_vs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
uniform mat4 u_matrix;
void main() { gl_Position = u_matrix * vec4(a_pos, 1.0); }
)";
inline constexpr const char* colour_fs = R"(#version 330 core
uniform vec4 u_colour;
out vec4 o_colour;
void main() { o_colour = u_colour; }
)";

} // namespace engine::gfx
