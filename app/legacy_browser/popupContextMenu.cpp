/*
 * Draws a three-row project menu or, in its place, a delete confirmation; draw() picks one by
 * delete_dialogue. The constructor prepares texts and styles, configure_dimensions fits fonts and
 * rectangles to the screen, and set_project_folder supplies the project whose type enables rows
 * and whose name goes into the delete question. Drawing works from the stored sizes, so a new
 * screen size, text or project has to pass through the measuring methods first. Opening, sharing
 * and deleting are left to three delegates, each of which may be unset.
 */
#include "app/legacy_browser/popupContextMenu.h"

#include "app/legacy_browser/LegacyTextures.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/gui/Gui.h"

#include <cmath>

namespace app {

using engine::gui::GuiRect;
using engine::gui::GuiStyle;

// Both virtual calls run this class's versions, since a derived class is not yet constructed here.
popupContextMenu::popupContextMenu() {
    load_language_manager();
    load_strings();
    configure_gui_style();
}

void popupContextMenu::load_strings() {
    share = "  " + text("share") + "...";
    delete_ = "  " + text("delete");
    open = "  " + text("open");
    yes = text("yes");
    no = text("no");
    // Stored directly in delete_params, where configure_delete_params measures it; after loading
    // other texts the heights stay those of the old warning until that method runs again.
    delete_params.delete_warning = text("delete_warning");
}

void popupContextMenu::configure_gui_style() {
    menu_style = GuiStyle {};
    menu_style.font_size = 60;
    menu_style.normal = { .background = solid_texture(255, 255, 255), .text_color = engine::ui::kBlack };
    menu_style.active = { .background = solid_texture(199, 199, 199), .text_color = engine::ui::kBlack };
    menu_style.alignment = engine::ui::TextAnchor::MiddleLeft;
    menu_style.padding = engine::gui::GuiOffset::all(17);

    delete_window_style = GuiStyle {};
    delete_window_style.font = montserrat_reg;
    delete_window_style.word_wrap = true;
    delete_window_style.alignment = engine::ui::TextAnchor::UpperCenter;
    delete_window_style.padding = engine::gui::GuiOffset::all(17);
    delete_window_style.normal = { .background = solid_texture(230, 230, 230), .text_color = engine::ui::kBlack };

    engine::Engine* engine = engine::Engine::current_or_null();
    const auto resource = [&](std::string_view name) { return legacy_texture(engine, name); };
    const auto pressed = resource("pressed-button");
    delete_no_style = GuiStyle {};
    delete_no_style.alignment = engine::ui::TextAnchor::MiddleCenter;
    delete_no_style.normal = { .background = resource("non-selected-button"), .text_color = engine::ui::Color { 1, 0, 0, 1 } };
    delete_no_style.active = { .background = pressed, .text_color = engine::ui::kWhite };

    delete_yes_style = GuiStyle {};
    delete_yes_style.alignment = engine::ui::TextAnchor::MiddleCenter;
    delete_yes_style.normal = { .background = resource("selected-button"), .text_color = engine::ui::kWhite };
    delete_yes_style.active = { .background = pressed, .text_color = engine::ui::kWhite };

    border_style = GuiStyle {};
    border_style.normal.background = solid_texture(100, 100, 100);
}

void popupContextMenu::configure_dimensions(std::int32_t screen_width_px, std::int32_t screen_height_px) {
    screen_width = screen_width_px;
    screen_height = screen_height_px;
    // Fills in the menu's size for one font size and reports whether it fits. If the sample
    // measures 150 by 40, a row is 60 high and the menu 320 by 180, within the limits of 360 and
    // 960 on a 1080 by 1920 screen.
    const auto measure = [&](int size) {
        menu_style.font_size = size;
        const glm::vec2 sample = menu_style.calc_size("Hello");
        popup_button_height = std::int32_t(sample.y) + 20;
        height = 3 * popup_button_height;
        width = 2 * std::int32_t(sample.x) + 20;
        return width <= screen_width / 3 && height <= screen_height / 2;
    };
    // Trial runs overwrite the fields, so measure runs once more with the chosen size; otherwise
    // they could describe another size that was tried last.
    measure(fit_font_size(60, measure));
    x_position = screen_width / 2 - width / 2;
    y_position = screen_height / 2 - height / 2;
    configure_delete_params();
}

void popupContextMenu::configure_delete_params() {
    delete_dialog_params& p = delete_params;
    p.delete_statement = text("perm_delete") + " " + current_project.project_name + "?";
    // The division comes first and drops the remainder: 1080 and 1085 both give 135 * 7 = 945.
    p.delete_dialog_width = screen_width / 8 * 7;
    const auto measure = [&](int size) {
        delete_window_style.font_size = delete_yes_style.font_size = delete_no_style.font_size = size;
        p.button_height = 2 * std::int32_t(delete_yes_style.calc_size("Yes").y);
        p.button_width = 5 * p.button_height;
        p.delete_statement_height = std::int32_t(delete_window_style.calc_height(p.delete_statement, float(p.delete_dialog_width)));
        p.delete_warning_height = std::int32_t(delete_window_style.calc_height(p.delete_warning, float(p.delete_dialog_width)));
        p.delete_dialog_offset = p.button_height / 2;
        // Six gaps of half a button: above the question, after it, after the warning, between the
        // buttons, and two at the bottom. With buttons 80 high, a question of 50 and a warning of
        // 100, this is 100 + 160 + 50 + 240 = 550. draw_delete_dialog places its parts by the same
        // gaps, so the two must change together.
        p.delete_dialog_height = p.delete_warning_height + 2 * p.button_height + p.delete_statement_height +
                                 6 * (p.button_height / 2);
        return !(p.button_width > p.delete_dialog_width * 9 / 10 || p.delete_dialog_height > screen_height);
    };
    measure(fit_font_size(61, measure));
    p.x = screen_width / 2 - p.delete_dialog_width / 2;
    p.y = screen_height / 2 - p.delete_dialog_height / 2;
}

void popupContextMenu::set_menu_position(float x, float y) {
    // The incoming y counts from the bottom, the GUI's from the top. On a screen 1920 high, y =
    // 100 becomes 1820; a menu 180 high would end at 2000, so it moves up to 1740. Needs the sizes
    // from configure_dimensions.
    y_position = std::int32_t(float(screen_height) - y);
    x_position = std::int32_t(x);
    if (y_position + height > screen_height) y_position = screen_height - height;
    if (x_position + width > screen_width) x_position = screen_width - width;
}

void popupContextMenu::set_project_folder(project_folder folder) {
    current_project = std::move(folder);
    // Samples open without a menu.
    if (current_project.type == project_type::SAMPLE) {
        if (open_folder) open_folder();
        set_active(false);
    }
    // The question contains the project's name, so its wrapped height, and with it the font size
    // and dialog position, may differ for each project.
    configure_delete_params();
}

void popupContextMenu::set_active(bool flag) {
    active = flag;
    // Cleared on opening as well as closing, so a reopened menu starts with its rows and not with
    // an old confirmation.
    delete_dialogue = false;
}

void popupContextMenu::deactivate() {
    if (!delete_dialogue) active = false;
}

bool popupContextMenu::check_if_touch_is_outside_menu(float x, float y) {
    if (delete_dialogue) {
        engine::log_line("bypass check");
        return false;
    }
    // With x_position 380 and width 320, an x from 360 to 720 still counts as inside.
    const float gui_y = float(screen_height) - y;
    constexpr float margin = 20.0f;
    return x < float(x_position) - margin || x > float(x_position + width) + margin || gui_y < float(y_position) - margin ||
           gui_y > float(y_position + height) + margin;
}

void popupContextMenu::draw() {
    if (delete_dialogue) draw_delete_dialog();
    else draw_menu();
}

void popupContextMenu::draw_menu() {
    namespace gui = engine::gui;
    gui::box(GuiRect { float(x_position - 2), float(y_position - 2), float(width + 4), float(height + 4) }, "", border_style);
    const float w = float(width), h = float(popup_button_height);
    gui::window(0, GuiRect { float(x_position), float(y_position), w, float(height) }, [&](int) {
        if (gui::button(GuiRect { 0, 0, w, h }, open, menu_style) && open_folder) open_folder();
        const bool was_enabled = gui::enabled();
        // Sharing needs a USER project, while deleting is closed only to SAMPLE, so a SHARED
        // project can be deleted but not shared. Combining with was_enabled keeps a disabled state
        // set by the caller, which is restored after the last row.
        gui::set_enabled(was_enabled && current_project.type == project_type::USER);
        if (gui::button(GuiRect { 0, h, w, h }, share, menu_style) && share_project) share_project();
        gui::set_enabled(was_enabled && current_project.type != project_type::SAMPLE);
        // Runs no delegate yet; the next draw() shows the confirmation instead.
        if (gui::button(GuiRect { 0, 2 * h, w, h }, delete_, menu_style)) delete_dialogue = true;
        gui::set_enabled(was_enabled);
    }, "", menu_style);
}

void popupContextMenu::draw_delete_dialog() {
    namespace gui = engine::gui;
    const delete_dialog_params& p = delete_params;
    gui::box(GuiRect { float(p.x - 2), float(p.y - 2), float(p.delete_dialog_width + 4), float(p.delete_dialog_height + 4) }, "",
             border_style);
    const float dw = float(p.delete_dialog_width);
    gui::window(0, GuiRect { float(p.x), float(p.y), dw, float(p.delete_dialog_height) }, [&](int) {
        GuiStyle statement = delete_window_style;
        statement.font = montserrat_reg;
        statement.normal.background = nullptr;
        gui::label(GuiRect { 0, float(p.delete_dialog_offset), dw, float(p.delete_statement_height) }, p.delete_statement, statement);
        GuiStyle warning = statement;
        warning.font = montserrat_lite;
        gui::label(GuiRect { 0, float(p.delete_statement_height + 2 * p.delete_dialog_offset), dw, float(p.delete_warning_height) },
                   p.delete_warning, warning);
        const float bx = (dw - float(p.button_width)) * 0.5f;
        // With the heights 50, 100 and 80 and a gap of 40, yes starts at 50 + 120 + 100 = 270 and
        // no at 390, which ends at 470 of 550.
        const float yes_y = float(p.delete_statement_height + 3 * p.delete_dialog_offset + p.delete_warning_height);
        if (gui::button(GuiRect { bx, yes_y, float(p.button_width), float(p.button_height) }, yes, delete_yes_style)) {
            if (delete_project) delete_project();
            set_active(false);
        }
        const float no_y = yes_y + float(p.button_height + p.delete_dialog_offset);
        if (gui::button(GuiRect { bx, no_y, float(p.button_width), float(p.button_height) }, no, delete_no_style)) set_active(false);
    }, "", delete_window_style);
}

} // namespace app
