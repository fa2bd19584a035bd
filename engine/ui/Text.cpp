/*
 * Turns a string into placed lines of glyphs: the pixel size is settled first, the text is broken
 * into lines at that size, then each line is positioned and drawn. Best fit, lines() and draw()
 * share break_lines(), so a size is tested with the same breaks it is drawn with. Everything
 * before the drawing goes through a TextMeasure and works in pixels with y up; draw() converts to
 * Dear ImGui's coordinates at the end.
 */
#include "engine/ui/Text.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Outline.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Utf8.h"

#include <imgui.h>

namespace engine::ui {

std::string_view to_string(TextAnchor anchor) {
    switch (anchor) {
    case TextAnchor::UpperLeft: return "UpperLeft";
    case TextAnchor::UpperCenter: return "UpperCenter";
    case TextAnchor::UpperRight: return "UpperRight";
    case TextAnchor::MiddleLeft: return "MiddleLeft";
    case TextAnchor::MiddleCenter: return "MiddleCenter";
    case TextAnchor::MiddleRight: return "MiddleRight";
    case TextAnchor::LowerLeft: return "LowerLeft";
    case TextAnchor::LowerCenter: return "LowerCenter";
    case TextAnchor::LowerRight: return "LowerRight";
    }
    return "UpperLeft";
}

float EstimateMeasure::width(std::string_view text, float size_px) const {
    float w = 0.0f;
    // decode() advances i past the character it reads, so the loop has no step of its own. At 20
    // px, two Latin letters and one wide character measure 10 + 10 + 20 = 40.
    for (std::size_t i = 0; i < text.size();) w += utf8::is_wide(utf8::decode(text, i)) ? size_px : size_px * 0.5f;
    return w;
}

float FontMeasure::width(std::string_view text, float size_px) const {
    if (m_fonts && m_fonts->built()) return m_fonts->text_width(text, size_px, m_style);
    return EstimateMeasure().width(text, size_px);
}

namespace {

// Greedy breaking of one paragraph (no '\n' inside).
void break_paragraph(std::string_view para, float max_width, float size_px, const TextMeasure& measure,
                     std::vector<std::string>& out) {
    // Each pass of the outer loop emits one line. With 5 px per character and a width of 30, "aaa
    // bbb ccc" overflows at the third b (35 px), goes back to the space at index 3, emits "aaa"
    // and resumes at index 4.
    std::size_t start = 0;
    while (start < para.size()) {
        std::size_t i = start;
        std::size_t last_break = std::string_view::npos;  // end of the line if broken there
        std::size_t resume = 0;                            // where the next line starts then
        std::size_t fit_end = start;
        while (i < para.size()) {
            std::size_t after = i;
            const char32_t cp = utf8::decode(para, after);
            // Noted before the width test, so a space that itself overflows still ends the line:
            // at width 35 in the example above, "aaa bbb" stays whole.
            if (cp == ' ') { last_break = i; resume = after; }
            else if (utf8::is_wide(cp) && i > start) { last_break = i; resume = i; }
            // The first character of a line is accepted even if it is too wide; otherwise start
            // would not advance and the loop would not end.
            if (measure.width(para.substr(start, after - start), size_px) > max_width && i > start) break;
            fit_end = after;
            i = after;
            // A line may also end after a wide character, but only once that character is known to
            // fit.
            if (utf8::is_wide(cp)) { last_break = after; resume = after; }
        }
        // The rest fits, so it goes out as it is, trailing spaces included.
        if (i >= para.size()) {
            out.emplace_back(para.substr(start));
            return;
        }
        // A space at the very start of the line sets last_break to start; breaking there would
        // emit an empty line.
        if (last_break != std::string_view::npos && last_break > start) {
            std::string_view line = para.substr(start, last_break - start);
            while (!line.empty() && line.back() == ' ') line.remove_suffix(1);  // spaces at a break are not drawn
            out.emplace_back(line);
            start = resume;
        } else {  // one word longer than the line: break inside it
            out.emplace_back(para.substr(start, fit_end - start));
            start = fit_end;
        }
        while (start < para.size() && para[start] == ' ') ++start;
    }
}

} // namespace

std::vector<std::string> break_lines(std::string_view text, float max_width, float size_px, bool wrap,
                                     const TextMeasure& measure) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        const std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // break_paragraph() emits nothing for an empty paragraph, so it is handled here: "a\n\nb"
        // keeps its blank middle line, and empty text yields one empty line.
        if (!wrap || para.empty()) out.emplace_back(para);
        else break_paragraph(para, max_width, size_px, measure, out);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

float best_fit_size(std::string_view text, glm::vec2 box, float min_px, float max_px, bool wrap,
                    const TextMeasure& measure) {
    // Limits of 12.5 and 40.7 try 40, 39 and so on down to 13. Each try breaks the whole text
    // again, so the cost grows with the range.
    for (float size = std::floor(max_px); size > min_px; size -= 1.0f) {
        const auto lines = break_lines(text, box.x, size, wrap, measure);
        float widest = 0.0f;
        for (const auto& l : lines) widest = std::max(widest, measure.width(l, size));
        // The width test matters mostly without wrapping, where a line can be any length.
        if (widest <= box.x && measure.line_height(size) * float(lines.size()) <= box.y) return size;
    }
    // Returned untested: at the minimum size the text may still overflow the box.
    return min_px;
}

Text::Text() { set_raycast_target(false); }

Text::Text(std::string text) : Text() { m_text = std::move(text); }

void Text::set_text(std::string text) { m_text = std::move(text); }

void Text::set_best_fit(bool on, float min_size, float max_size) {
    m_best_fit = on;
    m_min_size = min_size;
    m_max_size = max_size;
}

float Text::pixel_size(const Rect& rect, float scale, const TextMeasure& measure) const {
    // With best fit on, the font size is ignored and only the two limits count.
    if (!m_best_fit) return m_size * scale;
    return best_fit_size(m_text, rect.size(), m_min_size * scale, m_max_size * scale, m_wrap, measure);
}

std::vector<std::string> Text::lines(const Rect& rect, float scale, const TextMeasure& measure) const {
    return break_lines(m_text, rect.width(), pixel_size(rect, scale, measure), m_wrap, measure);
}

glm::vec2 Text::line_origin(const Rect& rect, float line_width, std::size_t index, std::size_t count, float size_px,
                            const TextMeasure& measure) const {
    // Relies on the enum listing three columns per row: LowerCenter is 7, so column 1 and row 2.
    // Reordering TextAnchor would break this.
    const int column = static_cast<int>(m_alignment) % 3;  // left, centre, right
    const int row = static_cast<int>(m_alignment) / 3;     // upper, middle, lower
    const float line_h = measure.line_height(size_px);
    const float block_h = line_h * float(count);
    float top = rect.max.y;
    // Two lines at 20 px are 23 high each under the default line height; centred in a rect of
    // 0..100 the block's top is 50 + 23 = 73, and the second line starts at 50.
    if (row == 1) top = rect.center().y + block_h * 0.5f;
    if (row == 2) top = rect.min.y + block_h;
    float x = rect.min.x;
    if (column == 1) x = rect.center().x - line_width * 0.5f;
    if (column == 2) x = rect.max.x - line_width;
    return { x, top - line_h * float(index) };
}

void Text::draw(DrawContext& ctx, const Rect& rect) const {
    if (m_text.empty() || !ctx.list) return;
    if (ctx.fonts) ctx.fonts->add_glyphs(m_text);
    const FontMeasure measure(ctx.fonts, m_font);
    const Canvas* canvas = root_canvas_of(game_object());
    const float size = pixel_size(rect, canvas ? canvas->scale_factor() : 1.0f, measure);
    // Calls break_lines() directly because lines() would repeat the best-fit search for a size
    // already known.
    const auto text_lines = break_lines(m_text, rect.width(), size, m_wrap, measure);
    // The same built() test as in FontMeasure, so atlas widths go with the atlas font and
    // estimated widths with ImGui's current one.
    ImFont* font = ctx.fonts && ctx.fonts->built() ? ctx.fonts->font(m_font) : ImGui::GetFont();
    const Outline* outline = game_object().get_component<Outline>();
    const bool with_outline = outline && outline->enabled();
    const ImU32 colour = drawn_color().to_imgui();
    // Glyphs sit a little below the line top: centre the font's em box in the line.
    const float lead = (measure.line_height(size) - size) * 0.5f;
    for (std::size_t i = 0; i < text_lines.size(); ++i) {
        const std::string& line = text_lines[i];
        const glm::vec2 origin = line_origin(rect, measure.width(line, size), i, text_lines.size(), size, measure);
        const glm::vec2 at = ctx.to_imgui(origin) + glm::vec2(0.0f, lead);
        if (with_outline) {
            const glm::vec2 d = outline->effect_distance();
            // Takes on the text's alpha so that the outline fades together with it.
            const ImU32 edge = (outline->effect_color() * Color { 1, 1, 1, drawn_color().a }).to_imgui();
            // The four diagonal copies are added first, so the text itself lands on top of them.
            for (glm::vec2 offset : { glm::vec2(d.x, d.y), glm::vec2(-d.x, d.y), glm::vec2(d.x, -d.y), glm::vec2(-d.x, -d.y) })
                ctx.list->AddText(font, size, ImVec2(at.x + offset.x, at.y - offset.y), edge, line.data(), line.data() + line.size());
        }
        ctx.list->AddText(font, size, ImVec2(at.x, at.y), colour, line.data(), line.data() + line.size());
    }
}

} // namespace engine::ui
