/*
 * Decodes the PNG bytes built into the program and puts them on the Image beside this component.
 * Without an Image nothing happens, and a failed decode is logged and leaves the existing sprite
 * in place.
 */
#include "app/browser/Logo.h"

#include "app/browser/LogoPng.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/FileSprite.h"

#include <string_view>

namespace app {

void Logo::start() {
    auto* image = game_object().get_component<engine::ui::Image>();
    if (!image) return;
    const std::string_view bytes(reinterpret_cast<const char*>(kLogoPng), kLogoPng_size);
    auto decoded = engine::gfx::decode_image(bytes);
    if (!decoded) {
        engine::log_line("Logo not shown: " + decoded.error().message);
        return;
    }
    image->set_sprite(engine::ui::make_sprite(engine(), std::move(*decoded), "logo"));
}

} // namespace app
