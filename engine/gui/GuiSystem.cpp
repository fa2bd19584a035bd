/*
 * Runs the immediate-mode GUI one pass at a time. begin_pass turns touch 0 into pointer state and
 * opens the screen's own frame and layout group; the calls that follow push and pop further ones,
 * which turn local rects into screen rects, clip them and stack controls downwards. Each control
 * is recorded and painted as it is called. A press spans passes: controls under it leave their id
 * as a candidate, end_pass adopts the last one, and later passes compare ids with it. Ids depend
 * on call order, so a screen has to repeat its buttons and scroll views in the same order while
 * one is held.
 */
#include "engine/gui/GuiSystem.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/Texture.h"
#include "engine/input/Input.h"
#include "engine/ui/Fonts.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cassert>
#include <functional>

namespace engine::gui {

std::string_view to_string(GuiKind kind) {
    switch (kind) {
    case GuiKind::Box: return "box";
    case GuiKind::Button: return "button";
    case GuiKind::Label: return "label";
    case GuiKind::Window: return "window";
    case GuiKind::ScrollView: return "scroll_view";
    }
    return "box";
}

GuiSystem::GuiSystem(Engine& engine) : m_engine(engine) {}

void attach_gui(Engine& engine) {
    auto gui = std::make_shared<GuiSystem>(engine);
    engine.set_service<GuiSystem>(gui);
    GuiSystem* raw = gui.get();
    // The listeners hold only a raw pointer and the local shared_ptr ends here, so the reference
    // handed to set_service has to keep the system alive for as long as they can run.
    engine.add_gui_pass_listener([raw] { raw->begin_pass(); }, [raw] { raw->end_pass(); });
}

GuiSystem* current_gui() {
    Engine* engine = Engine::current_or_null();
    return engine ? engine->service<GuiSystem>() : nullptr;
}

// ---- Pass -----------------------------------------------------------------------------------

void GuiSystem::read_pointer() {
    m_pressed_now = m_released_now = false;
    m_pointer_delta = glm::vec2(0.0f);
    const Input* input = m_engine.service<Input>();
    // With no touch m_pointer keeps its last place; m_down going false is what makes end_pass drop
    // the press.
    if (!input || input->touch_count() == 0) {
        m_down = false;
        return;
    }
    const Touch& t = input->touch(0);
    const float height = float(m_engine.screen().height());
    // Touches count up from the bottom: on a screen 800 high, a touch at y 100 becomes 700. The
    // delta's y changes sign for the same reason.
    m_pointer = { t.position.x, height - t.position.y };
    m_pointer_delta = { t.delta_position.x, -t.delta_position.y };
    switch (t.phase) {
    case TouchPhase::Began:
        m_pressed_now = true;
        m_down = true;
        m_press_at = m_pointer;
        break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary: m_down = true; break;
    case TouchPhase::Ended:
        // Read before m_down is cleared: an end counts as a release only if the touch was known to
        // be down.
        m_released_now = m_down;
        m_down = false;
        break;
    case TouchPhase::Cancelled:
        m_down = false;
        // Dropped at once, so no button shows pressed or reports a click in this pass.
        m_hot = 0;
        break;
    }
}

void GuiSystem::begin_pass() {
    m_in_pass = true;
    m_enabled = true;
    // Counting restarts so that the same sequence of calls yields the same ids as in the last
    // pass.
    m_counter = 0;
    m_frames.clear();
    m_groups.clear();
    m_current.clear();
    m_press_candidate = 0;
    m_scroll_candidate = 0;
    if (m_engine.scenes().loads() != m_scene_loads) {
        m_scene_loads = m_engine.scenes().loads();
        m_scrolls.clear();
        m_hot = m_scroll_target = 0;
        m_dragging = false;
    }
    read_pointer();
    if (m_pressed_now) {
        m_hot = 0;
        m_scroll_target = 0;
        m_dragging = false;
    }
    // The scroll target is set at the end of the pass where the press began, so a drag starts in a
    // later pass at the earliest.
    if (m_down && !m_pressed_now && m_scroll_target && !m_dragging &&
        glm::length(m_pointer - m_press_at) >= kDragThreshold) {
        // The travel so far scrolls too; the press no longer clicks anything.
        m_dragging = true;
        m_hot = 0;
        // For a press at y 300 now at 288, the travel of 12 passes the threshold of 10 and the
        // whole 12 pixels scroll, not just this pass's share.
        m_pointer_delta = m_pointer - m_press_at;
    }
    for (auto& [id, state] : m_scrolls) state.drag = 0.0f;
    // The sign flips because moving the finger up the screen moves the view further down its
    // content.
    if (m_dragging && m_down)
        if (auto it = m_scrolls.find(m_scroll_target); it != m_scrolls.end()) it->second.drag = -m_pointer_delta.y;
    // The screen is the outermost layout group.
    m_frames.push_back(Frame { .origin = glm::vec2(0.0f), .clip = std::nullopt });
    // This bottom frame and group stay until the next pass; the end calls refuse to pop them.
    m_groups.push_back(Group { .rect = { 0.0f, 0.0f, float(m_engine.screen().width()), float(m_engine.screen().height()) } });
}

void GuiSystem::end_pass() {
    if (!m_in_pass) return;
    m_in_pass = false;
    // A mismatch is only logged here; begin_pass clears both stacks, so it does not carry over.
    if (m_frames.size() != 1 || m_groups.size() != 1)
        log_error("GUI pass ended with an area, window or scroll view left open");
    // Adopted only now because later calls overwrite the candidate, which leaves the last one
    // called as the winner.
    if (m_pressed_now) {
        m_hot = m_press_candidate;
        m_scroll_target = m_scroll_candidate;
    }
    // This comes after the pass's buttons have run, since they need m_hot and m_released_now
    // together to report a click.
    if (m_released_now || !m_down) {
        m_hot = 0;
        m_scroll_target = 0;
        m_dragging = false;
    }
    // Swapped in only at the end, so last_pass never shows a half-built pass.
    m_last = std::move(m_current);
    m_current.clear();
}

std::string GuiSystem::last_pass_json() const {
    nlohmann::json out = nlohmann::json::array();
    for (const GuiRecord& r : m_last)
        out.push_back({ { "kind", std::string(to_string(r.kind)) },
                        { "text", r.text },
                        { "rect", { { "x", r.rect.x }, { "y", r.rect.y }, { "w", r.rect.width }, { "h", r.rect.height } } },
                        { "visible", r.visible },
                        { "enabled", r.enabled },
                        { "pressed", r.pressed },
                        { "window", r.window } });
    // Invalid UTF-8 in a control's text is replaced rather than making dump throw.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---- Frames ---------------------------------------------------------------------------------

GuiRect GuiSystem::to_screen(const GuiRect& local) const {
    return local.moved(m_frames.empty() ? glm::vec2(0.0f) : m_frames.back().origin);
}

std::optional<GuiRect> GuiSystem::current_clip() const { return m_frames.empty() ? std::nullopt : m_frames.back().clip; }

int GuiSystem::current_window() const { return m_frames.empty() ? -1 : m_frames.back().window; }

// Mixes the text, the call's position and the window into an id. Only buttons and scroll views
// take one, so extra labels or boxes shift nothing, while an extra button changes the id of those
// after it. The final bit keeps ids from being 0, which means "none" in m_hot, m_scroll_target and
// Frame::scroll_id.
std::uint64_t GuiSystem::next_id(std::string_view text) {
    const std::uint64_t h = std::hash<std::string_view>()(text);
    ++m_counter;
    return (h ^ (m_counter * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t(current_window() + 2) << 48)) | 1u;
}

// True only in the pass where the touch began. The clip test keeps parts scrolled or cut out of
// sight from taking the press.
bool GuiSystem::press_lands_in(const GuiRect& screen) const {
    if (!m_pressed_now || !screen.contains(m_press_at)) return false;
    const auto clip = current_clip();
    return !clip || clip->contains(m_press_at);
}

void GuiSystem::record(GuiKind kind, std::string_view text, const GuiRect& screen, bool pressed) {
    const auto clip = current_clip();
    m_current.push_back(GuiRecord { .kind = kind, .text = std::string(text), .rect = screen,
                                    .visible = !clip || overlap(*clip, screen).has_value(), .enabled = m_enabled,
                                    .pressed = pressed, .window = current_window() });
}

void GuiSystem::begin_area(const GuiRect& local) {
    const GuiRect screen = to_screen(local);
    const auto outer = current_clip();
    // An area wholly outside the outer clip gets a zero-sized one, which contains no point and
    // overlaps nothing, so its contents are neither painted nor pressed.
    const GuiRect clip = outer ? overlap(*outer, screen).value_or(GuiRect { screen.x, screen.y, 0, 0 }) : screen;
    m_frames.push_back(Frame { .origin = screen.position(), .clip = clip, .window = current_window(), .layout_group = true });
    m_groups.push_back(Group { .rect = { 0.0f, 0.0f, local.width, local.height } });
}

void GuiSystem::end_area() {
    if (m_frames.size() <= 1) {
        log_error("GUI end_area without begin_area");
        return;
    }
    if (m_frames.back().layout_group && m_groups.size() > 1) m_groups.pop_back();
    m_frames.pop_back();
}

void GuiSystem::begin_window(int id, const GuiRect& local, std::string_view text, const GuiStyle& style) {
    const GuiRect screen = to_screen(local);
    record(GuiKind::Window, text, screen, false);
    paint(screen, text, style, false);
    // A window takes presses on its empty parts too, so nothing under it is clicked.
    if (press_lands_in(screen) && m_enabled) m_press_candidate = 0;
    // Pushed after the background is recorded and painted, so that record carries the surrounding
    // window's id and only the body's calls carry this one. Buttons in the body run later still
    // and can claim the press again.
    m_frames.push_back(Frame { .origin = screen.position(), .clip = screen, .window = id, .layout_group = true });
    m_groups.push_back(Group { .rect = { 0.0f, 0.0f, local.width, local.height } });
}

void GuiSystem::end_window() { end_area(); }

glm::vec2 GuiSystem::begin_scroll_view(const GuiRect& local, glm::vec2 scroll, float content_height) {
    const GuiRect screen = to_screen(local);
    const std::uint64_t id = next_id("#scroll");
    ScrollState& state = m_scrolls[id];
    // The layout version passes 0, which keeps the height measured by end_scroll_view.
    if (content_height > 0.0f) state.content_height = content_height;
    record(GuiKind::ScrollView, {}, screen, false);
    if (press_lands_in(screen)) m_scroll_candidate = id;
    // Content 500 tall in a view of 200 can scroll 300, so a scroll of 290 with a drag of 20 stops
    // at 300. While no height is known yet the limit is 0 and the scroll returns as 0.
    const float limit = std::max(0.0f, state.content_height - local.height);
    scroll.y = std::clamp(scroll.y + (m_scroll_target == id ? state.drag : 0.0f), 0.0f, limit);
    scroll.x = 0.0f;
    const bool bar = state.content_height > local.height;
    GuiRect view = screen;
    if (bar) view.width = std::max(0.0f, view.width - m_scrollbar.width);
    // Painted before the frame is pushed, because the bar lies outside the narrowed clip the
    // content gets.
    paint_scrollbar(screen, scroll.y, state.content_height);
    const auto outer = current_clip();
    const GuiRect clip = outer ? overlap(*outer, view).value_or(GuiRect { view.x, view.y, 0, 0 }) : view;
    // Subtracting the scroll moves the content up: with the view at y 40 and a scroll of 100,
    // content at y 150 lands at 90.
    m_frames.push_back(Frame { .origin = screen.position() - scroll, .clip = clip, .window = current_window(),
                               .scroll_id = id, .view = view, .layout_group = true });
    // The group has no height of its own, so a layout scroll view nested here gets height 0 unless
    // its options give one.
    m_groups.push_back(Group { .rect = { 0.0f, 0.0f, view.width, 0.0f } });
    return scroll;
}

void GuiSystem::end_scroll_view() {
    // Areas and windows have scroll_id 0, so closing one of them with this call is refused and
    // leaves the stacks untouched.
    if (m_frames.size() <= 1 || !m_frames.back().scroll_id) {
        log_error("GUI end_scroll_view without begin_scroll_view");
        return;
    }
    // What the layout placed inside sets the height scrolled over from the next pass on.
    if (m_groups.size() > 1) {
        const float extent = m_groups.back().extent;
        ScrollState& state = m_scrolls[m_frames.back().scroll_id];
        // Content placed only with fixed rects leaves extent at 0, and the height given at the
        // start stands.
        if (extent > 0.0f) state.content_height = extent;
        m_groups.pop_back();
    }
    m_frames.pop_back();
}

// ---- Controls -------------------------------------------------------------------------------

void GuiSystem::draw_control(GuiKind kind, const GuiRect& local, std::string_view text, const GuiStyle& style, bool pressed) {
    const GuiRect screen = to_screen(local);
    record(kind, text, screen, pressed);
    paint(screen, text, style, pressed);
}

bool GuiSystem::button(const GuiRect& local, std::string_view text, const GuiStyle& style) {
    const GuiRect screen = to_screen(local);
    // Taken even while disabled, so switching controls on or off does not change the ids of later
    // ones.
    const std::uint64_t id = next_id(text);
    const auto clip = current_clip();
    const bool inside_now = screen.contains(m_pointer) && (!clip || clip->contains(m_pointer));
    if (m_enabled && press_lands_in(screen)) m_press_candidate = id;
    const bool held = m_enabled && m_hot == id && !m_dragging;
    // Sliding off the button shows it at rest, and sliding back shows it pressed again, since
    // m_hot stays set meanwhile.
    const bool pressed = held && m_down && inside_now;
    record(GuiKind::Button, text, screen, pressed);
    paint(screen, text, style, pressed);
    // m_down is already false in the release pass, so the button is painted at rest in the same
    // call that returns true.
    return held && m_released_now && inside_now;
}

// ---- Layout ---------------------------------------------------------------------------------

GuiRect GuiSystem::layout_rect(float natural_width, float natural_height, const LayoutOptions& options) {
    assert(!m_groups.empty());
    Group& group = m_groups.back();
    // A natural width of 0 means the group's full width: in a group 300 wide, a max_width of 200
    // then gives 200.
    float width = options.width.value_or(natural_width > 0.0f ? natural_width : group.rect.width);
    if (options.max_width) width = std::min(width, *options.max_width);
    float height = options.height.value_or(natural_height);
    if (options.max_height) height = std::min(height, *options.max_height);
    const GuiRect rect { group.rect.x, group.rect.y + group.cursor, std::max(0.0f, width), std::max(0.0f, height) };
    group.cursor += rect.height;
    // The maximum matters because layout_space can move the cursor back up with negative pixels,
    // and the extent must still reach the lowest control.
    group.extent = std::max(group.extent, group.cursor);
    return rect;
}

void GuiSystem::layout_space(float pixels) {
    assert(!m_groups.empty());
    Group& group = m_groups.back();
    group.cursor += pixels;
    group.extent = std::max(group.extent, group.cursor);
}

glm::vec2 GuiSystem::begin_layout_scroll_view(glm::vec2 scroll, const LayoutOptions& options) {
    const Group& group = m_groups.back();
    // Read before layout_rect moves the cursor: a group 600 high with 150 used leaves 450. A
    // max_height still caps this inside layout_rect.
    const float height = options.height.value_or(std::max(0.0f, group.rect.height - group.cursor));
    const GuiRect rect = layout_rect(0.0f, height, options);
    return begin_scroll_view(rect, scroll, 0.0f);
}

void GuiSystem::end_layout_scroll_view() { end_scroll_view(); }

// ---- Drawing --------------------------------------------------------------------------------

namespace {

ImU32 with_alpha(ui::Color c, bool enabled) {
    if (!enabled) c.a *= 0.5f;
    return c.to_imgui();
}

glm::vec2 line_start(const GuiRect& inner, float line_width, float block_height, float line_height, std::size_t index,
                     ui::TextAnchor anchor) {
    using ui::TextAnchor;
    float x = inner.x, y = inner.y;
    switch (anchor) {
    case TextAnchor::UpperLeft: case TextAnchor::MiddleLeft: case TextAnchor::LowerLeft: break;
    case TextAnchor::UpperCenter: case TextAnchor::MiddleCenter: case TextAnchor::LowerCenter:
        x += (inner.width - line_width) * 0.5f;
        break;
    case TextAnchor::UpperRight: case TextAnchor::MiddleRight: case TextAnchor::LowerRight:
        x += inner.width - line_width;
        break;
    }
    switch (anchor) {
    case TextAnchor::UpperLeft: case TextAnchor::UpperCenter: case TextAnchor::UpperRight: break;
    case TextAnchor::MiddleLeft: case TextAnchor::MiddleCenter: case TextAnchor::MiddleRight:
        y += (inner.height - block_height) * 0.5f;
        break;
    case TextAnchor::LowerLeft: case TextAnchor::LowerCenter: case TextAnchor::LowerRight:
        y += inner.height - block_height;
        break;
    }
    return { x, y + line_height * float(index) };
}

} // namespace

void GuiSystem::paint(const GuiRect& screen, std::string_view text, const GuiStyle& style, bool pressed) {
    // Without an ImGui context nothing is painted, yet callers have already recorded the control
    // and tested the press, so both work headless.
    if (!ImGui::GetCurrentContext()) return;
    const auto clip = current_clip();
    if (clip && !overlap(*clip, screen)) return;
    ImDrawList* list = ImGui::GetForegroundDrawList();
    // Without a clip, a very large rect stands in; PushClipRect intersects it with the list's
    // current clip.
    const GuiRect area = clip ? *clip : GuiRect { 0.0f, 0.0f, 1e6f, 1e6f };
    list->PushClipRect(ImVec2(area.x, area.y), ImVec2(area.x_max(), area.y_max()), true);
    if (const auto& background = style.background(pressed)) {
        const ImVec2 a(screen.x, screen.y), b(screen.x_max(), screen.y_max());
        gfx::Renderer* renderer = m_engine.service<gfx::Renderer>();
        // An image that has no texture id paints nothing; the plain colour is used only for
        // backgrounds without an image.
        const std::uint64_t texture = background->image() && renderer ? renderer->gui_texture_id(*background->image()) : 0;
        if (texture)
            list->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), a, b, ImVec2(0, 0), ImVec2(1, 1),
                           with_alpha(ui::kWhite, m_enabled));
        else if (!background->image())
            list->AddRectFilled(a, b, with_alpha(background->color(), m_enabled));
    }
    if (!text.empty()) {
        ui::Fonts* fonts = m_engine.service<ui::Fonts>();
        if (fonts) fonts->add_glyphs(text);
        const ui::FontMeasure measure(fonts, style.font);
        // Until the fonts are built there is no font to draw with, so the text is left out while
        // the background still shows.
        ImFont* font = fonts && fonts->built() ? fonts->font(style.font) : nullptr;
        const float size = style.pixel_size();
        const GuiRect inner { screen.x + float(style.padding.left), screen.y + float(style.padding.top),
                              std::max(0.0f, screen.width - float(style.padding.horizontal())),
                              std::max(0.0f, screen.height - float(style.padding.vertical())) };
        const auto lines = ui::break_lines(text, inner.width, size, style.word_wrap, measure);
        const float line_height = measure.line_height(size);
        const float block = line_height * float(lines.size());
        // Centres the glyphs in their line: a line height of 20 at size 16 moves them down by 2.
        const float lead = (line_height - size) * 0.5f;
        if (style.clipping == TextClipping::Clip) {
            const GuiRect own = overlap(area, screen).value_or(GuiRect {});
            list->PushClipRect(ImVec2(own.x, own.y), ImVec2(own.x_max(), own.y_max()), true);
        }
        if (font) {
            const ImU32 colour = with_alpha(style.text_color(pressed), m_enabled);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const std::string& line = lines[i];
                const glm::vec2 at = line_start(inner, measure.width(line, size), block, line_height, i, style.alignment);
                list->AddText(font, size, ImVec2(at.x, at.y + lead), colour, line.data(), line.data() + line.size());
            }
        }
        if (style.clipping == TextClipping::Clip) list->PopClipRect();
    }
    list->PopClipRect();
}

void GuiSystem::paint_scrollbar(const GuiRect& view, float scroll, float content_height) {
    // Content must be taller than a view of positive height, which also keeps both divisions below
    // from dividing by zero.
    if (!ImGui::GetCurrentContext() || content_height <= view.height || view.height <= 0.0f) return;
    const auto clip = current_clip();
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const GuiRect area = clip ? *clip : GuiRect { 0.0f, 0.0f, 1e6f, 1e6f };
    list->PushClipRect(ImVec2(area.x, area.y), ImVec2(area.x_max(), area.y_max()), true);
    const GuiRect bar { view.x_max() - m_scrollbar.width, view.y, m_scrollbar.width, view.height };
    const auto fill = [&](const GuiRect& r, const std::shared_ptr<GuiTexture>& texture, ui::Color fallback) {
        const ui::Color c = texture && !texture->image() ? texture->color() : fallback;
        list->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x_max(), r.y_max()), with_alpha(c, m_enabled));
    };
    fill(bar, m_scrollbar.background, ui::Color { 0.85f, 0.85f, 0.85f, 1.0f });
    // A view of 200 over content of 800 gets a thumb of 50 and a travel of 150, so a scroll of 300
    // out of 600 puts it at 75. The bar's width is the smallest thumb height, which keeps it
    // visible over very long content.
    const float thumb_h = std::max(m_scrollbar.width, view.height * view.height / content_height);
    const float travel = view.height - thumb_h;
    const float at = travel * std::clamp(scroll / (content_height - view.height), 0.0f, 1.0f);
    fill(GuiRect { bar.x, bar.y + at, bar.width, thumb_h }, m_scrollbar.thumb, ui::Color { 0.45f, 0.45f, 0.45f, 1.0f });
    list->PopClipRect();
}

} // namespace engine::gui
