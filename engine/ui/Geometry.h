#pragma once
// Rectangles and colours of the UI toolkit. Rects are in window pixels from the bottom-left
// corner (y up), as touches are; drawing flips them for Dear ImGui.

#include <glm/common.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace engine::ui {

struct Rect {
    glm::vec2 min { 0.0f };
    glm::vec2 max { 0.0f };

    glm::vec2 size() const { return max - min; }
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    glm::vec2 center() const { return (min + max) * 0.5f; }
    // Half-open on the far edges so that two touching rects never both contain a point.
    bool contains(glm::vec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
    bool operator==(const Rect&) const = default;
};

inline Rect intersect(const Rect& a, const Rect& b) {
    Rect r { glm::max(a.min, b.min), glm::min(a.max, b.max) };
    r.max = glm::max(r.max, r.min);
    return r;
}

struct Color {
    float r { 1.0f };
    float g { 1.0f };
    float b { 1.0f };
    float a { 1.0f };

    // 0xRRGGBBAA
    static constexpr Color hex(std::uint32_t rgba) {
        return { float((rgba >> 24) & 0xFF) / 255.0f, float((rgba >> 16) & 0xFF) / 255.0f,
                 float((rgba >> 8) & 0xFF) / 255.0f, float(rgba & 0xFF) / 255.0f };
    }
    Color operator*(const Color& o) const { return { r * o.r, g * o.g, b * o.b, a * o.a }; }
    bool operator==(const Color&) const = default;
    // "#RRGGBBAA"
    std::string to_hex() const;
    std::uint32_t to_imgui() const;  // ImU32 (ABGR)
};

inline constexpr Color kWhite { 1, 1, 1, 1 };
inline constexpr Color kBlack { 0, 0, 0, 1 };
inline constexpr Color kClear { 0, 0, 0, 0 };

} // namespace engine::ui
