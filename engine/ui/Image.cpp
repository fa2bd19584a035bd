/*
 * Turns a UI rect into ImGui draw calls: an optional outline first, then a flat fill or one
 * textured quad per piece. slice_pieces does the nine-slice geometry without drawing, with y and v
 * running up; draw flips each piece into ImGui's downward y as it emits it.
 */
#include "engine/ui/Image.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Outline.h"

#include <imgui.h>

namespace engine::ui {

std::string_view to_string(ImageType type) { return type == ImageType::Sliced ? "Sliced" : "Simple"; }

// Cuts rect and texture at matching lines and pairs up the cells. A 30x30 sprite with borders of
// 10, on a rect 100 wide from x 0, gives xs 0, 10, 90, 100 and us 0, 1/3, 2/3, 1: the middle third
// stretches over 80 units.
std::vector<ImagePiece> slice_pieces(const Rect& rect, const Sprite& sprite, ImageType type) {
    const Rect full_uv { glm::vec2(0.0f), glm::vec2(1.0f) };
    const glm::vec4 b = sprite.border;
    if (type == ImageType::Simple || sprite.size.x <= 0.0f || sprite.size.y <= 0.0f || b == glm::vec4(0.0f))
        return { { rect, full_uv } };
    // Borders shrink together when the rect is smaller than the two borders.
    const float sx = std::min(1.0f, rect.width() / std::max(1.0f, b.x + b.z));
    // Borders of 10 and 10 on a rect 15 high give sy 0.75, so both cuts meet at 7.5. The divisor
    // is at least 1, so an axis without borders does not divide by zero.
    const float sy = std::min(1.0f, rect.height() / std::max(1.0f, b.y + b.w));
    const float xs[4] = { rect.min.x, rect.min.x + b.x * sx, rect.max.x - b.z * sx, rect.max.x };
    const float ys[4] = { rect.min.y, rect.min.y + b.y * sy, rect.max.y - b.w * sy, rect.max.y };
    const float us[4] = { 0.0f, b.x / sprite.size.x, 1.0f - b.z / sprite.size.x, 1.0f };
    const float vs[4] = { 0.0f, b.y / sprite.size.y, 1.0f - b.w / sprite.size.y, 1.0f };
    std::vector<ImagePiece> pieces;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            ImagePiece p { { { xs[col], ys[row] }, { xs[col + 1], ys[row + 1] } },
                           { { us[col], vs[row] }, { us[col + 1], vs[row + 1] } } };
            // A missing border or a squeezed-out middle leaves a cell without area, which is
            // dropped.
            if (p.screen.width() > 0.0f && p.screen.height() > 0.0f) pieces.push_back(p);
        }
    return pieces;
}

void Image::draw(DrawContext& ctx, const Rect& rect) const {
    if (!ctx.list) return;
    const auto corner = [&](const Rect& r) {
        const glm::vec2 a = ctx.to_imgui({ r.min.x, r.max.y });
        const glm::vec2 b = ctx.to_imgui({ r.max.x, r.min.y });
        return std::pair { ImVec2(a.x, a.y), ImVec2(b.x, b.y) };
    };
    // Drawn before the image, which then covers its middle; the alpha follows the image's, so both
    // fade together.
    if (const Outline* outline = game_object().get_component<Outline>(); outline && outline->enabled()) {
        const glm::vec2 d = glm::abs(outline->effect_distance());
        auto [a, b] = corner(Rect { rect.min - d, rect.max + d });
        ctx.list->AddRectFilled(a, b, (outline->effect_color() * Color { 1, 1, 1, drawn_color().a }).to_imgui());
    }
    const ImU32 colour = drawn_color().to_imgui();
    if (!m_sprite || m_sprite->texture_id == 0) {
        auto [a, b] = corner(rect);
        ctx.list->AddRectFilled(a, b, colour);
        return;
    }
    const ImTextureID texture = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(m_sprite->texture_id));
    for (const ImagePiece& piece : slice_pieces(rect, *m_sprite, m_type)) {
        auto [a, b] = corner(piece.screen);
        // Textures are stored top row first: v runs downwards in ImGui.
        ctx.list->AddImage(texture, a, b, ImVec2(piece.uv.min.x, 1.0f - piece.uv.max.y),
                           ImVec2(piece.uv.max.x, 1.0f - piece.uv.min.y), colour);
    }
}

} // namespace engine::ui
