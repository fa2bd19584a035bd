/*
 * Draws a three-button panel at the top right that slides in a step further with each draw().
 * configure_dimensions fits the font, sets the resting place x_position and puts menu_x_offset
 * back at the screen's right edge; reset_offset does the latter alone to replay the slide. Presses
 * go to two optional delegates, except for the code entry, which loads its scene directly.
 */
#include "app/legacy_browser/sidePanelMenu.h"

#include "app/shell/SceneNames.h"
#include "app/viewer/makeSkyBox.h"
#include "engine/core/Engine.h"
#include "engine/gui/Gui.h"

namespace app {

using engine::gui::GuiRect;
using engine::gui::GuiStyle;

sidePanelMenu::sidePanelMenu() {
    load_language_manager();
    load_strings();
    configure_gui_style();
}

void sidePanelMenu::load_strings() {
    sign_in = indent + text("sign_in");
    sign_out = indent + text("sign_out");
    enter_code = indent + text("enter_code");
    // Has to be set before vr_on and vr_off, which end with it.
    mode = " " + text("mode");
    vr_on = indent + text("vr_on") + mode;
    vr_off = indent + text("vr_off") + mode;
}

void sidePanelMenu::configure_gui_style() {
    menu_style = GuiStyle {};
    menu_style.alignment = engine::ui::TextAnchor::MiddleLeft;
    menu_style.word_wrap = true;
    menu_style.font_size = 60;
    menu_style.normal = { .background = solid_texture(255, 255, 255), .text_color = engine::ui::kBlack };
    menu_style.active = { .background = solid_texture(199, 199, 199), .text_color = engine::ui::kBlack };
    menu_style.clipping = engine::gui::TextClipping::Clip;
    border_style = GuiStyle {};
    border_style.normal.background = solid_texture(100, 100, 100);
}

void sidePanelMenu::configure_dimensions(std::int32_t screen_width_px, std::int32_t screen_height_px) {
    screen_width = screen_width_px;
    screen_height = screen_height_px;
    const auto measure = [&](int size) {
        menu_style.font_size = size;
        const glm::vec2 sample = menu_style.calc_size("Panoramic Mode   ");
        width = std::int32_t(sample.x);
        button_height = 2 * std::int32_t(sample.y);
        // draw() places its rows at 0, 1 and 2 button heights, so another row also needs a higher
        // button_count.
        height = button_count * button_height;
        return width <= screen_width / 2 && height <= screen_height / 2;
    };
    measure(fit_font_size(61, measure));
    // Rounding follows the fit test, so the panel may end up to 20 pixels wider than half the
    // screen. A measured 507 becomes 520, which the slide covers in 26 steps of 20.
    width = rounded_width(width);
    x_position = screen_width - width;
    y_position = 0;
    menu_x_offset = screen_width;
}

bool sidePanelMenu::check_if_touch_is_outside_menu(float x, float y) {
    // Here y counts from the bottom and the panel hangs from the top: with a height of 300 on a
    // screen of 1920, y must exceed 1620. The test uses the resting place, even during the slide.
    const bool inside = x > float(x_position) && y > float(screen_height - height);
    return !inside;
}

void sidePanelMenu::draw() {
    namespace gui = engine::gui;
    gui::set_enabled(true);
    // The maximum stops the last step at x_position instead of beyond it.
    if (x_position < menu_x_offset) menu_x_offset = std::max(x_position, menu_x_offset - menu_offset_increment);
    const float x = float(menu_x_offset), w = float(width), h = float(button_height);
    gui::box(GuiRect { x - 2, float(y_position - 2), w + 4, float(height + 4) }, "", border_style);
    // The label names what a press will do, not the current state; the VR row works the same way.
    if (gui::button(GuiRect { x, 0, w, h }, are_we_signed_in ? sign_out : sign_in, menu_style) && sign_in_or_out)
        sign_in_or_out();
    if (gui::button(GuiRect { x, h, w, h }, makeSkyBox::get_vr_mode() ? vr_off : vr_on, menu_style) && on_vr_toggle)
        on_vr_toggle();
    if (gui::button(GuiRect { x, 2 * h, w, h }, enter_code, menu_style))
        if (engine::Engine* engine = engine::Engine::current_or_null()) engine->scenes().load(scene_names::share_with_code);
}

} // namespace app
