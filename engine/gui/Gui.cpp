/*
 * Forwards free-function GUI calls to the current GuiSystem. Drawing, area, window, scroll and
 * layout calls go through pass() and do nothing outside a pass: buttons report false, and scroll
 * positions come back unchanged. The enabled flag and the scrollbar need only a current system.
 * The layout controls first measure themselves and reserve a rectangle from the system, then draw
 * in it like the fixed-rectangle ones.
 */
#include "engine/gui/Gui.h"

namespace engine::gui {

namespace {

// The system of the pass under way; nullptr outside a pass.
GuiSystem* pass() {
    GuiSystem* gui = current_gui();
    return gui && gui->in_pass() ? gui : nullptr;
}

// The size a layout control wants: the style's fixed size, else its text's height at the
// width it gets.
glm::vec2 natural_size(std::string_view text, const GuiStyle& style, const LayoutOptions& options, float group_width) {
    // A width of 0 means none was given: it is returned as 0, while the height is measured at the
    // group's width. With options.width 200 in a group of 300 and no fixed sizes, the height is
    // that of the text at 200.
    const float width = style.fixed_width > 0.0f ? style.fixed_width : options.width.value_or(0.0f);
    const float at = width > 0.0f ? width : group_width;
    const float height = style.fixed_height > 0.0f ? style.fixed_height : style.calc_height(text, at);
    return { width, height };
}

} // namespace

bool enabled() {
    GuiSystem* gui = current_gui();
    return !gui || gui->enabled();
}

void set_enabled(bool on) {
    if (GuiSystem* gui = current_gui()) gui->set_enabled(on);
}

void box(const GuiRect& rect, std::string_view text, const GuiStyle& style) {
    if (GuiSystem* gui = pass()) gui->draw_control(GuiKind::Box, rect, text, style, false);
}

void label(const GuiRect& rect, std::string_view text, const GuiStyle& style) {
    if (GuiSystem* gui = pass()) gui->draw_control(GuiKind::Label, rect, text, style, false);
}

bool button(const GuiRect& rect, std::string_view text, const GuiStyle& style) {
    GuiSystem* gui = pass();
    return gui && gui->button(rect, text, style);
}

void begin_area(const GuiRect& rect) {
    if (GuiSystem* gui = pass()) gui->begin_area(rect);
}

void end_area() {
    if (GuiSystem* gui = pass()) gui->end_area();
}

GuiRect window(int id, const GuiRect& rect, const std::function<void(int)>& body, std::string_view text, const GuiStyle& style) {
    GuiSystem* gui = pass();
    if (!gui) return rect;
    gui->begin_window(id, rect, text, style);
    // Runs between begin_window and end_window, so the body's controls are made while this window
    // is open; an empty function still leaves the pair balanced.
    if (body) body(id);
    gui->end_window();
    return rect;
}

glm::vec2 begin_scroll_view(const GuiRect& rect, glm::vec2 scroll, float content_height) {
    GuiSystem* gui = pass();
    // Giving back the same scroll lets a caller store the result each time without losing its
    // position.
    return gui ? gui->begin_scroll_view(rect, scroll, content_height) : scroll;
}

void end_scroll_view() {
    if (GuiSystem* gui = pass()) gui->end_scroll_view();
}

GuiScrollbar& vertical_scrollbar() {
    static GuiScrollbar unattached;  // what a call without a GUI system writes to
    GuiSystem* gui = current_gui();
    return gui ? gui->scrollbar() : unattached;
}

} // namespace engine::gui

namespace engine::gui::layout {

namespace {

GuiRect next_rect(GuiSystem& gui, std::string_view text, const GuiStyle& style, const LayoutOptions& options) {
    // The group's width is read before layout_rect is called, because the wanted height can depend
    // on it.
    const glm::vec2 size = natural_size(text, style, options, gui.layout_rect_width());
    return gui.layout_rect(size.x, size.y, options);
}

} // namespace

void box(std::string_view text, const GuiStyle& style, const LayoutOptions& options) {
    if (GuiSystem* gui = pass()) gui->draw_control(GuiKind::Box, next_rect(*gui, text, style, options), text, style, false);
}

void label(std::string_view text, const GuiStyle& style, const LayoutOptions& options) {
    if (GuiSystem* gui = pass()) gui->draw_control(GuiKind::Label, next_rect(*gui, text, style, options), text, style, false);
}

bool button(std::string_view text, const GuiStyle& style, const LayoutOptions& options) {
    GuiSystem* gui = pass();
    // The && stops before next_rect outside a pass, so no layout space is taken.
    return gui && gui->button(next_rect(*gui, text, style, options), text, style);
}

void space(float pixels) {
    if (GuiSystem* gui = pass()) gui->layout_space(pixels);
}

glm::vec2 begin_scroll_view(glm::vec2 scroll, const LayoutOptions& options) {
    GuiSystem* gui = pass();
    return gui ? gui->begin_layout_scroll_view(scroll, options) : scroll;
}

void end_scroll_view() {
    if (GuiSystem* gui = pass()) gui->end_layout_scroll_view();
}

} // namespace engine::gui::layout
