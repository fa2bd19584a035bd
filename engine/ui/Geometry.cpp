/*
 * Packs float colour channels into bytes, as hex text or as Dear ImGui's integer.
 */
#include "engine/ui/Geometry.h"

#include <cmath>
#include <cstdio>

namespace engine::ui {

namespace {
// Clamps, then rounds to nearest: 0.5 becomes 128 and 1.7 becomes 255.
unsigned byte_of(float v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
} // namespace

std::string Color::to_hex() const {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", byte_of(r), byte_of(g), byte_of(b), byte_of(a));
    return buffer;
}

std::uint32_t Color::to_imgui() const {
    return (byte_of(a) << 24) | (byte_of(b) << 16) | (byte_of(g) << 8) | byte_of(r);
}

} // namespace engine::ui
