#pragma once
// A label: UTF-8 text in a font style, size (canvas units), colour and alignment inside its
// rect, wrapped at word (or CJK character) boundaries, optionally shrunk to fit (best fit).
// Line breaking and fitting are pure code over a measure, so tests run without a font atlas.
// A text does not take touches unless asked (set_raycast_target), so a caption never hides
// its button from a tap.

#include "engine/ui/Fonts.h"
#include "engine/ui/Graphic.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine::ui {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
std::string_view to_string(TextAnchor anchor);

// Widths of text runs; the font atlas, or an estimate when none is built.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    virtual float width(std::string_view utf8, float size_px) const = 0;
    virtual float line_height(float size_px) const { return size_px * 1.15f; }
};
// Half an em per Latin character, a full em per CJK one.
class EstimateMeasure final : public TextMeasure {
public:
    float width(std::string_view utf8, float size_px) const override;
};

// Lines of `text` no wider than max_width (wrap) or split only at '\n' (no wrap).
std::vector<std::string> break_lines(std::string_view text, float max_width, float size_px, bool wrap,
                                     const TextMeasure& measure);
// The largest whole pixel size in [min_px, max_px] at which the text fits `box`.
float best_fit_size(std::string_view text, glm::vec2 box, float min_px, float max_px, bool wrap,
                    const TextMeasure& measure);

class Text : public Graphic {
public:
    Text();
    explicit Text(std::string text);
    std::unique_ptr<Component> clone() const override { return std::make_unique<Text>(*this); }

    const std::string& text() const { return m_text; }
    void set_text(std::string text);
    FontStyle font() const { return m_font; }
    void set_font(FontStyle style) { m_font = style; }
    float font_size() const { return m_size; }
    void set_font_size(float size) { m_size = size; }
    TextAnchor alignment() const { return m_alignment; }
    void set_alignment(TextAnchor a) { m_alignment = a; }
    bool wrap() const { return m_wrap; }
    void set_wrap(bool on) { m_wrap = on; }
    bool best_fit() const { return m_best_fit; }
    void set_best_fit(bool on, float min_size = 10.0f, float max_size = 40.0f);

    // The size in pixels it is drawn at in `rect` on a canvas of `scale` (best fit applied), and its lines.
    float pixel_size(const Rect& rect, float scale, const TextMeasure& measure) const;
    std::vector<std::string> lines(const Rect& rect, float scale, const TextMeasure& measure) const;
    // Where line `index` of `count` starts (bottom-left pixels of its top-left corner).
    glm::vec2 line_origin(const Rect& rect, float line_width, std::size_t index, std::size_t count, float size_px,
                          const TextMeasure& measure) const;

    void draw(DrawContext& ctx, const Rect& rect) const override;

private:
    std::string m_text;
    FontStyle m_font { FontStyle::Regular };
    float m_size { 28.0f };
    TextAnchor m_alignment { TextAnchor::UpperLeft };
    bool m_wrap { true };
    bool m_best_fit { false };
    float m_min_size { 10.0f };
    float m_max_size { 40.0f };
};

// The measure for `style` from the engine's fonts (an estimate without them).
class FontMeasure final : public TextMeasure {
public:
    FontMeasure(const Fonts* fonts, FontStyle style) : m_fonts(fonts), m_style(style) {}
    float width(std::string_view utf8, float size_px) const override;

private:
    const Fonts* m_fonts;
    FontStyle m_style;
};

} // namespace engine::ui
