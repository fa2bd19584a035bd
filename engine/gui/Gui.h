#pragma once
// The immediate-mode calls a screen makes from its on_gui, in the order it wants them drawn
// (later calls draw on top and take the press). Rects are window pixels from the top-left
// corner, relative to the area, window or scroll view around the call. Every call needs an
// engine with the GUI system attached (attach_gui) and must come inside a GUI pass; outside
// one it does nothing and a button reports no click.
//
// Index: enabled | fixed-position controls | areas, windows, scroll views | layout | skin

#include "engine/gui/GuiRect.h"
#include "engine/gui/GuiStyle.h"
#include "engine/gui/GuiSystem.h"

#include <functional>
#include <string_view>

namespace engine::gui {

// ---- enabled ----------------------------------------------------------------------------
// While false, controls draw faded and take no presses. Every pass starts enabled.
bool enabled();
void set_enabled(bool on);

// ---- Fixed-position controls ------------------------------------------------------------
// The style's background and its text.
void box(const GuiRect& rect, std::string_view text, const GuiStyle& style);
// The text on the style's background, nothing else takes it.
void label(const GuiRect& rect, std::string_view text, const GuiStyle& style);
// True in the pass where a press that began on this button ends on it.
bool button(const GuiRect& rect, std::string_view text, const GuiStyle& style);

// ---- Areas, windows, scroll views ------------------------------------------------------
// Until end_area, calls are relative to `rect`, clipped to it, and lay out inside it.
void begin_area(const GuiRect& rect);
void end_area();
// A window `id`: its background in `style`, then `body(id)` with calls relative to the
// window and clipped to it. Presses on its empty parts click nothing under it.
GuiRect window(int id, const GuiRect& rect, const std::function<void(int)>& body, std::string_view text,
               const GuiStyle& style);
// A view of `rect` onto content `content_height` tall, scrolled down by scroll.y; a drag on
// it scrolls. Returns the scroll to keep for the next pass; calls until end_scroll_view are
// relative to the content's top-left corner.
glm::vec2 begin_scroll_view(const GuiRect& rect, glm::vec2 scroll, float content_height);
void end_scroll_view();

// ---- Measuring -------------------------------------------------------------------------
// The style's calc_size / calc_height (GuiStyle.h), with the engine's fonts.

// ---- Skin ------------------------------------------------------------------------------
// What scroll views draw their bar with; kept until changed.
GuiScrollbar& vertical_scrollbar();

} // namespace engine::gui

namespace engine::gui::layout {

// Controls stacked downwards in the current area, window or scroll view (the screen
// outside any), each as wide as the group unless the options say otherwise.
void box(std::string_view text, const GuiStyle& style, const LayoutOptions& options = {});
void label(std::string_view text, const GuiStyle& style, const LayoutOptions& options = {});
bool button(std::string_view text, const GuiStyle& style, const LayoutOptions& options = {});
// Moves the next control `pixels` further down.
void space(float pixels);
// A scroll view taking the next rect of the group (the rest of its height unless the
// options give one); its content height is what the calls inside it laid out last pass.
glm::vec2 begin_scroll_view(glm::vec2 scroll, const LayoutOptions& options = {});
void end_scroll_view();

} // namespace engine::gui::layout
