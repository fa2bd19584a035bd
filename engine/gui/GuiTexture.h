#pragma once
// A background picture of the immediate-mode GUI: a solid colour (what a 1 x 1 texture is) or
// an image from the resources, stretched over the rect it fills. Shared by the styles that use
// it; the image goes to the renderer the first time it is drawn.

#include "engine/ui/Geometry.h"

#include <memory>
#include <string>
#include <string_view>

namespace engine {
class Engine;
}
namespace engine::gfx {
class Texture;
}

namespace engine::gui {

class GuiTexture {
public:
    // A 1 x 1 texture of one colour.
    static std::shared_ptr<GuiTexture> solid(ui::Color color, std::string name = {});
    // The texture resource `name` ("textures/<name>.png"); a missing or unreadable file is
    // logged once and gives a mid-grey texture of that name, so the screen still shows.
    static std::shared_ptr<GuiTexture> resource(Engine& engine, std::string_view name);
    // A texture `name` decoded from PNG or JPEG bytes (built into the program); bytes that do
    // not decode are logged once and give a mid-grey texture.
    static std::shared_ptr<GuiTexture> from_image(std::string name, std::string_view bytes);

    const std::string& name() const { return m_name; }
    // The colour a solid texture draws, or the tint of an image (white).
    ui::Color color() const { return m_color; }
    // The image, or nullptr for a solid texture.
    gfx::Texture* image() const { return m_image.get(); }

private:
    std::string m_name;
    ui::Color m_color { ui::kWhite };
    std::shared_ptr<gfx::Texture> m_image;
};

} // namespace engine::gui
