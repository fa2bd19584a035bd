/*
 * Looks a picture up by exact name in a fixed table of embedded image bytes, and otherwise asks
 * the engine's texture resources for it. Without an engine, an unknown name gives an opaque
 * mid-grey texture carrying that name.
 */
#include "app/legacy_browser/LegacyTextures.h"

#include "app/legacy_browser/textures/hamburger-menu.h"
#include "app/legacy_browser/textures/kavlorin_logo.h"
#include "app/legacy_browser/textures/non-selected-button.h"
#include "app/legacy_browser/textures/pressed-button.h"
#include "app/legacy_browser/textures/selected-button.h"

#include <string>

namespace app {

namespace {

// The size travels with the pointer because a plain byte pointer no longer knows its array's
// length.
struct BuiltIn {
    std::string_view name;
    const unsigned char* bytes;
    std::size_t size;
};

const BuiltIn kBuiltIn[] = {
    { "hamburger-menu", kHamburgerMenu, kHamburgerMenu_size },
    { "kavlorin_logo", kKavlorinLogo, kKavlorinLogo_size },
    { "non-selected-button", kNonSelectedButton, kNonSelectedButton_size },
    { "pressed-button", kPressedButton, kPressedButton_size },
    { "selected-button", kSelectedButton, kSelectedButton_size },
};

} // namespace

std::shared_ptr<engine::gui::GuiTexture> legacy_texture(engine::Engine* engine, std::string_view name) {
    // The table comes first, so an embedded picture wins over a resource of the same name and
    // needs no engine.
    for (const BuiltIn& b : kBuiltIn)
        if (b.name == name)
            return engine::gui::GuiTexture::from_image(std::string(name),
                                                       std::string_view(reinterpret_cast<const char*>(b.bytes), b.size));
    if (engine) return engine::gui::GuiTexture::resource(*engine, name);
    return engine::gui::GuiTexture::solid(engine::ui::Color { 0.5f, 0.5f, 0.5f, 1.0f }, std::string(name));
}

} // namespace app
