/*
 * Picks a style's look at rest or pressed, and measures text. The overloads without a measure
 * build one from the current engine's fonts, then forward to those that take one; these break the
 * text into lines and add the padding.
 */
#include "engine/gui/GuiStyle.h"

#include "engine/core/Engine.h"

#include <algorithm>

namespace engine::gui {

ui::FontMeasure current_measure(ui::FontStyle font) {
    Engine* engine = Engine::current_or_null();
    const ui::Fonts* fonts = engine ? engine->service<ui::Fonts>() : nullptr;
    return ui::FontMeasure(fonts, font);
}

ui::Color GuiStyle::text_color(bool pressed) const {
    if (pressed && active.text_color) return *active.text_color;
    return normal.text_color.value_or(ui::kBlack);
}

const std::shared_ptr<GuiTexture>& GuiStyle::background(bool pressed) const {
    if (pressed && active.background) return active.background;
    return normal.background;
}

glm::vec2 GuiStyle::calc_size(std::string_view text) const { return calc_size(text, current_measure(font)); }

float GuiStyle::calc_height(std::string_view text, float width) const {
    return calc_height(text, width, current_measure(font));
}

glm::vec2 GuiStyle::calc_size(std::string_view text, const ui::TextMeasure& measure) const {
    const float size = pixel_size();
    // Wrapping is off, so the width of 0 sets no limit.
    const auto lines = ui::break_lines(text, 0.0f, size, false, measure);
    float widest = 0.0f;
    for (const auto& line : lines) widest = std::max(widest, measure.width(line, size));
    // With a widest line of 50, two lines of height 20 and 4 pixels of padding all round, this
    // gives 58 by 48.
    return { widest + float(padding.horizontal()), measure.line_height(size) * float(lines.size()) + float(padding.vertical()) };
}

float GuiStyle::calc_height(std::string_view text, float width, const ui::TextMeasure& measure) const {
    const float size = pixel_size();
    // GuiSystem::paint breaks lines at this same inner width, so the two must change together.
    const float inner = std::max(0.0f, width - float(padding.horizontal()));
    const auto lines = ui::break_lines(text, inner, size, word_wrap, measure);
    return measure.line_height(size) * float(lines.size()) + float(padding.vertical());
}

} // namespace engine::gui
