/*
 * Gives the colour seen from the centre of a cube-shaped room in a given direction. The
 * constructor fixes the room's axes and wall colours; sample() then picks the surface from the
 * largest component of the direction, divides by that component to get (s, t) between -1 and 1,
 * and passes them to wall() or floor_or_ceiling(). Those test the lettering first through
 * text_covers() and fall back to a gradient or tiles. Sampling changes no state, so equal
 * directions give equal samples.
 */
#include "SyntheticRoom.h"

#include "ViewerFrame.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace tools {

namespace {

// A 5x7 bitmap font: seven rows of five bits, the high bit on the left.
struct Glyph {
    char c;
    std::array<std::uint8_t, 7> rows;
};
constexpr Glyph glyphs[] = {
    { 'A', { 0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11 } }, { 'B', { 0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E } },
    { 'C', { 0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E } }, { 'D', { 0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E } },
    { 'E', { 0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F } }, { 'F', { 0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10 } },
    { 'G', { 0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F } }, { 'H', { 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11 } },
    { 'I', { 0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E } }, { 'J', { 0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C } },
    { 'K', { 0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11 } }, { 'L', { 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F } },
    { 'M', { 0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11 } }, { 'N', { 0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11 } },
    { 'O', { 0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E } }, { 'P', { 0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10 } },
    { 'Q', { 0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D } }, { 'R', { 0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11 } },
    { 'S', { 0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E } }, { 'T', { 0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04 } },
    { 'U', { 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E } }, { 'V', { 0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04 } },
    { 'W', { 0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A } }, { 'X', { 0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11 } },
    { 'Y', { 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04 } }, { 'Z', { 0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F } },
    { '0', { 0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E } }, { '1', { 0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E } },
    { '2', { 0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F } }, { '3', { 0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E } },
    { '4', { 0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02 } }, { '5', { 0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E } },
    { '6', { 0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E } }, { '7', { 0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08 } },
    { '8', { 0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E } }, { '9', { 0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C } },
    { '-', { 0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00 } }, { '_', { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F } },
    { '.', { 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C } }, { ':', { 0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00 } },
    { '/', { 0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10 } },
};

const Glyph* find_glyph(char c) {
    // The cast to unsigned char keeps toupper defined for bytes above 127; lower-case text is
    // drawn with the capitals.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : glyphs)
        if (g.c == c) return &g;
    return nullptr;  // a space, or a character the font lacks: blank
}

// Hue is in turns and wraps, so 1.25 equals 0.25. For h = 0.25, s = 0.55, v = 0.70 the scaled hue
// is 1.5, sector 1 with f = 0.5, which gives about (0.51, 0.70, 0.32).
glm::vec3 hsv(float h, float s, float v) {
    h = (h - std::floor(h)) * 6.0f;
    // A tiny negative hue can round to exactly one turn after wrapping; the remainder brings that
    // 6 back to sector 0.
    const int i = static_cast<int>(h) % 6;
    const float f = h - std::floor(h), p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0: return { v, t, p };
    case 1: return { q, v, p };
    case 2: return { p, v, t };
    case 3: return { p, q, v };
    case 4: return { t, p, v };
    default: return { v, p, q };
    }
}

glm::u8vec3 to_bytes(glm::vec3 c) {
    // Clamping comes first because converting an out-of-range float to a byte is undefined. Adding
    // 0.5 rounds to nearest: 0.45 becomes 115.25, stored as 115.
    c = glm::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f;
    return { static_cast<std::uint8_t>(c.x), static_cast<std::uint8_t>(c.y), static_cast<std::uint8_t>(c.z) };
}

constexpr float letter_height = 0.5f;  // of the surface's half-width (two units across)
constexpr float label_height = 0.1f;
// Floor tiles use 10 and 11, clear of these values.
constexpr std::uint16_t feature_base = 0, feature_letter = 1, feature_label = 2;

} // namespace

// Works back from the point to one font pixel. With h = 0.7, "AB" centred on 0 starts at -0.55;
// the point (0.12, 0) lies 0.67 further right, so it falls in letter 1, column 0, row 3, which is
// set in B.
bool text_covers(const std::string& text, float cx, float cy, float h, float s, float t) {
    if (text.empty()) return false;
    const float cell = h / 7.0f;           // one font pixel
    const float advance = cell * 6.0f;     // five columns and a gap
    const float width = advance * static_cast<float>(text.size()) - cell;
    const float left = cx - width * 0.5f, top = cy + h * 0.5f;
    // This must precede the casts below: they truncate towards zero, so a point just left of the
    // text would otherwise count as column 0.
    if (s < left || s >= left + width || t > top || t <= top - h) return false;
    const int index = static_cast<int>((s - left) / advance);
    const int column = static_cast<int>((s - left - static_cast<float>(index) * advance) / cell);
    const int row = static_cast<int>((top - t) / cell);
    // Column 5 is the gap between letters; the other tests catch rounding at the edges.
    if (index < 0 || index >= static_cast<int>(text.size()) || column > 4 || row < 0 || row > 6) return false;
    const Glyph* g = find_glyph(text[static_cast<std::size_t>(index)]);
    return g && ((g->rows[static_cast<std::size_t>(row)] >> (4 - column)) & 1);
}

SyntheticRoom::SyntheticRoom(std::uint32_t seed, std::string label) : m_label(std::move(label)) {
    const ViewerFrame frame = viewer_start_frame();
    m_up = frame.up;
    m_forward = frame.forward;
    m_right = frame.right;
    // Steps of 0.618 of a turn keep neighbouring seeds apart in hue: seed 1 gives about 0.67, seed
    // 2 about 0.29. Seeds that differ by a multiple of 1000 share their colours.
    const float hue = std::fmod(static_cast<float>(seed % 1000u) * 0.6180339f + 0.05f, 1.0f);
    for (int i = 0; i < 4; ++i) m_wall_colours[i] = hsv(hue + 0.25f * static_cast<float>(i), 0.55f, 0.70f);
}

// The direction must not be zero, which would divide 0 by 0. Components r = 1, u = 0.5, f = 2 hit
// the front wall at (0.5, 0.25). Ties go to ceiling or floor first, then to front or back.
RoomSample SyntheticRoom::sample(glm::vec3 d) const {
    const float r = glm::dot(d, m_right), u = glm::dot(d, m_up), f = glm::dot(d, m_forward);
    const float ar = std::abs(r), au = std::abs(u), af = std::abs(f);
    // On each surface, (s, t) run to the viewer's right and up as seen from the centre.
    if (au >= ar && au >= af) {
        // Looking up from the forward view, the top of the picture points backwards, hence -f.
        if (u > 0) return floor_or_ceiling(RoomSurface::Ceiling, r / au, -f / au);
        return floor_or_ceiling(RoomSurface::Floor, r / au, f / au);
    }
    if (af >= ar) {
        if (f > 0) return wall(RoomSurface::Front, r / af, u / af);
        return wall(RoomSurface::Back, -r / af, u / af);
    }
    if (r > 0) return wall(RoomSurface::Right, -f / ar, u / ar);
    return wall(RoomSurface::Left, f / ar, u / ar);
}

RoomSample SyntheticRoom::wall(RoomSurface surface, float s, float t) const {
    static constexpr const char* letters[] = { "F", "R", "B", "L" };
    // The enum value indexes both the letters and the wall colours, so the four walls must stay
    // first in RoomSurface, in this order.
    const auto index = static_cast<std::size_t>(surface);
    if (text_covers(letters[index], 0.0f, 0.1f, letter_height, s, t))
        return { { 25, 25, 30 }, surface, feature_letter };
    // The label spans t from -0.35 to -0.25, below the letter's lower edge at -0.15. Beyond 23
    // characters it is wider than the wall and its ends are cut off.
    if (text_covers(m_label, 0.0f, -0.3f, label_height, s, t)) return { { 245, 245, 245 }, surface, feature_label };
    // Red grows to the right, green upwards: a face turned or mirrored shows it.
    const glm::vec3 c = m_wall_colours[index] + glm::vec3(0.12f * s, 0.12f * t, 0.0f);
    // Wall channels start between 0.315 and 0.70, so a shift of at most 0.12 never reaches the
    // clamp and the gradient stays unbroken.
    return { to_bytes(c), surface, feature_base };
}

RoomSample SyntheticRoom::floor_or_ceiling(RoomSurface surface, float s, float t) const {
    const bool floor = surface == RoomSurface::Floor;
    if (text_covers(floor ? "D" : "U", 0.0f, 0.0f, letter_height, s, t)) return { { 25, 25, 30 }, surface, feature_letter };
    // A pale ceiling in the room's own hue: face 0, the one a browser's thumbnail shows, then
    // tells one room from another.
    if (!floor) {
        const glm::vec3 ceiling = glm::mix(glm::vec3(0.86f, 0.86f, 0.80f), m_wall_colours[0], 0.45f);
        return { to_bytes(ceiling + glm::vec3(0.08f * s, 0.08f * t, 0.0f)), surface, feature_base };
    }
    // Tiles are a quarter unit wide, eight along each axis. floor() rather than truncation keeps
    // the tiles on both sides of zero distinct: at t = 0.1, s = -0.1 gives -1 (odd) and s = 0.1
    // gives 0 (even).
    const int tile = (static_cast<int>(std::floor(s * 4.0f)) + static_cast<int>(std::floor(t * 4.0f))) & 1;
    const glm::vec3 c = tile ? glm::vec3(0.55f, 0.45f, 0.35f) : glm::vec3(0.35f, 0.28f, 0.22f);
    return { to_bytes(c + glm::vec3(0.08f * s, 0.08f * t, 0.0f)), surface, static_cast<std::uint16_t>(10 + tile) };
}

} // namespace tools
