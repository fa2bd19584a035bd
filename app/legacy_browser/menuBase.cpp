/*
 * Gives the menus their fallback behaviour: a menu that overrides nothing ignores screen sizes,
 * reports no touch as outside, and has empty texts until load_language_manager() has run.
 */
#include "app/legacy_browser/menuBase.h"

namespace app {

void menuBase::configure_dimensions(std::int32_t, std::int32_t) {}

void menuBase::load_language_manager() { language_manager = std::make_unique<Lang>(); }

bool menuBase::check_if_touch_is_outside_menu(float, float) { return false; }

std::string menuBase::text(std::string_view key) const {
    return language_manager ? language_manager->getString(key) : std::string();
}

int fit_font_size(int start, const std::function<bool(int size)>& fits) {
    int size = start;
    // The start size itself is not tried: from 20, with 17 the first to fit, it asks 19, 18 and
    // 17. Size 1 is returned unasked.
    do {
        --size;
    } while (size > 1 && !fits(size));
    return std::max(size, 1);
}

std::shared_ptr<engine::gui::GuiTexture> solid_texture(int r, int g, int b) {
    return engine::gui::GuiTexture::solid(engine::ui::Color { float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, 1.0f });
}

} // namespace app
