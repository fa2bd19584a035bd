#pragma once
// A rectangle of colour, or a texture tinted by the colour; a sliced sprite keeps its borders
// unscaled and stretches the middle (nine-slice).

#include "engine/ui/Graphic.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace engine::ui {

// A texture as the renderer knows it (its GL name), with its pixel size and nine-slice borders.
struct Sprite {
    std::uint64_t texture_id { 0 };
    glm::vec2 size { 0.0f };
    glm::vec4 border { 0.0f };  // left, bottom, right, top in texture pixels
    std::string name;
    std::shared_ptr<const void> keep_alive;  // the texture's owner, held while the image shows it
};

enum class ImageType { Simple, Sliced };
std::string_view to_string(ImageType type);

// The nine (or one) pieces a sliced image is drawn as: screen rects and texture uv rects.
struct ImagePiece {
    Rect screen;
    Rect uv;  // 0..1, v from the bottom
};
std::vector<ImagePiece> slice_pieces(const Rect& rect, const Sprite& sprite, ImageType type);

class Image : public Graphic {
public:
    Image() = default;
    explicit Image(Color color) { set_color(color); }
    std::unique_ptr<Component> clone() const override { return std::make_unique<Image>(*this); }

    const std::optional<Sprite>& sprite() const { return m_sprite; }
    void set_sprite(std::optional<Sprite> sprite) { m_sprite = std::move(sprite); }
    ImageType type() const { return m_type; }
    void set_type(ImageType type) { m_type = type; }

    void draw(DrawContext& ctx, const Rect& rect) const override;

private:
    std::optional<Sprite> m_sprite;
    ImageType m_type { ImageType::Simple };
};

} // namespace engine::ui
