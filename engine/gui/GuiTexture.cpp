/*
 * Builds shared textures that hold either a plain colour or a decoded image. Both decoding
 * factories return a usable object even on failure: the image stays null and the colour turns
 * grey, so callers can draw the result without a null check.
 */
#include "engine/gui/GuiTexture.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/gfx/Texture.h"
#include "engine/platform/Files.h"

namespace engine::gui {

std::shared_ptr<GuiTexture> GuiTexture::solid(ui::Color color, std::string name) {
    auto texture = std::make_shared<GuiTexture>();
    texture->m_color = color;
    texture->m_name = name.empty() ? color.to_hex() : std::move(name);
    return texture;
}

std::shared_ptr<GuiTexture> GuiTexture::resource(Engine& engine, std::string_view name) {
    auto texture = std::make_shared<GuiTexture>();
    texture->m_name = std::string(name);
    const std::string file = "textures/" + std::string(name) + ".png";
    const std::filesystem::path path = engine.resource_path(file);
    // An empty path becomes the same kind of error as a failed read, so the one test below covers
    // both.
    auto bytes = path.empty() ? std::expected<std::string, FileError>(std::unexpected(FileError { "missing" }))
                              : read_file(path);
    auto image = std::make_shared<gfx::Texture>();
    if (!bytes || !image->load_image(*bytes)) {
        log_line("Texture resource " + std::string(name) + " is missing or unreadable; it shows as grey");
        texture->m_color = ui::Color { 0.5f, 0.5f, 0.5f, 1.0f };
        return texture;
    }
    // Stretched over a rect, a repeating image would blend its opposite edges into each other at
    // the border.
    image->set_wrap_mode(gfx::WrapMode::Clamp);
    texture->m_image = std::move(image);
    return texture;
}

std::shared_ptr<GuiTexture> GuiTexture::from_image(std::string name, std::string_view bytes) {
    auto texture = std::make_shared<GuiTexture>();
    texture->m_name = std::move(name);
    auto image = std::make_shared<gfx::Texture>();
    if (!image->load_image(bytes)) {
        // The parameter was moved from above, so the message has to read m_name.
        log_line("Texture " + texture->m_name + " does not decode; it shows as grey");
        texture->m_color = ui::Color { 0.5f, 0.5f, 0.5f, 1.0f };
        return texture;
    }
    image->set_wrap_mode(gfx::WrapMode::Clamp);
    texture->m_image = std::move(image);
    return texture;
}

} // namespace engine::gui
