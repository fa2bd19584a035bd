#pragma once
// The common part of the immediate-mode main screen's three menus: a style, a rectangle in GUI
// pixels (from the top-left corner), an open flag and the screen's texts. Plain objects owned
// by mainGUI, which calls their drawing inside its GUI pass.

#include "app/shell/Lang.h"
#include "engine/gui/GuiStyle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace app {

using Action = std::function<void()>;

class menuBase {
public:
    virtual ~menuBase() = default;

    virtual const engine::gui::GuiStyle& get_style() const { return menu_style; }
    virtual std::int32_t get_x_position() const { return x_position; }
    virtual std::int32_t get_y_position() const { return y_position; }
    virtual std::int32_t get_width() const { return width; }
    virtual std::int32_t get_height() const { return height; }
    virtual void set_active(bool flag) { active = flag; }
    virtual bool is_active() const { return active; }
    virtual void configure_gui_style() {}
    virtual void configure_dimensions(std::int32_t screen_width, std::int32_t screen_height);
    // A new Lang on the "Language" preference.
    virtual void load_language_manager();
    virtual void load_strings() {}
    virtual void draw() {}
    // Touch position from the bottom-left corner.
    virtual bool check_if_touch_is_outside_menu(float x, float y);

protected:
    std::string text(std::string_view key) const;

    engine::gui::GuiStyle menu_style;
    std::int32_t x_position { 0 };
    std::int32_t y_position { 0 };
    std::int32_t width { 0 };
    std::int32_t height { 0 };
    bool active { false };
    std::unique_ptr<Lang> language_manager;
};

// Font fitting: from `start`, lowers the size by one and asks `fits(size)` until it answers true
// or the size reaches 1 (a tiny window or a long name must not hold the screen in the loop).
// Returns the size it stopped at.
int fit_font_size(int start, const std::function<bool(int size)>& fits);

// A 1 x 1 texture of a colour given in 0..255 parts.
std::shared_ptr<engine::gui::GuiTexture> solid_texture(int r, int g, int b);

} // namespace app
