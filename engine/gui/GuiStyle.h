#pragma once
// How an immediate-mode control looks: font, size, alignment, wrapping, clipping, padding and
// the background and text colour at rest and while pressed. Plain values, copied freely; a
// screen keeps its styles and hands them to each call. Text is measured with the UI's fonts
// (an estimate before the font atlas exists), so a style can fit its font to the screen.

#include "engine/gui/GuiTexture.h"
#include "engine/ui/Fonts.h"
#include "engine/ui/Text.h"

#include <glm/vec2.hpp>

#include <memory>
#include <optional>
#include <string_view>

namespace engine::gui {

struct GuiStyleState {
    std::shared_ptr<GuiTexture> background;  // none: nothing behind the text
    std::optional<ui::Color> text_color;     // none: the normal state's (pressed) or black
};

// Inner margins in pixels between a control's rect and its text.
struct GuiOffset {
    int left { 0 };
    int right { 0 };
    int top { 0 };
    int bottom { 0 };
    static GuiOffset all(int px) { return { px, px, px, px }; }
    int horizontal() const { return left + right; }
    int vertical() const { return top + bottom; }
};

enum class TextClipping { Overflow, Clip };

class GuiStyle {
public:
    // The size a style with font_size 0 draws at, in pixels.
    static constexpr int kDefaultFontSize = 16;

    GuiStyleState normal;  // at rest
    GuiStyleState active;  // pressed; what it leaves unset comes from `normal`
    ui::FontStyle font { ui::FontStyle::Regular };
    int font_size { 0 };
    ui::TextAnchor alignment { ui::TextAnchor::UpperLeft };
    bool word_wrap { false };
    TextClipping clipping { TextClipping::Overflow };
    GuiOffset padding;
    float fixed_width { 0.0f };   // 0: the caller's width
    float fixed_height { 0.0f };  // 0: the caller's height

    float pixel_size() const { return float(font_size > 0 ? font_size : kDefaultFontSize); }
    ui::Color text_color(bool pressed) const;
    const std::shared_ptr<GuiTexture>& background(bool pressed) const;

    // The size of `text` on one line per '\n' (never wrapped), padding included.
    glm::vec2 calc_size(std::string_view text) const;
    // The height of `text` laid out at `width` (wrapped when word_wrap), padding included.
    float calc_height(std::string_view text, float width) const;
    // The same with a given measure (tests; the default uses the current engine's fonts).
    glm::vec2 calc_size(std::string_view text, const ui::TextMeasure& measure) const;
    float calc_height(std::string_view text, float width, const ui::TextMeasure& measure) const;
};

// Measures text of `font` with the current engine's fonts, or estimates without an atlas.
ui::FontMeasure current_measure(ui::FontStyle font);

} // namespace engine::gui
