#pragma once
// The pictures of the immediate-mode main screen, by their resource names ("hamburger-menu",
// "kavlorin_logo", "selected-button", "non-selected-button", "pressed-button"): rendered from
// resources/textures/<name>.svg at build time and built into the program. A name that is not
// built in is looked up among the texture resources.

#include "engine/gui/GuiTexture.h"

#include <memory>
#include <string_view>

namespace engine {
class Engine;
}

namespace app {

std::shared_ptr<engine::gui::GuiTexture> legacy_texture(engine::Engine* engine, std::string_view name);

} // namespace app
