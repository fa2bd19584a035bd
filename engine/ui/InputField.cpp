#include "engine/ui/InputField.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Utf8.h"

#include <imgui.h>

#include <cmath>

namespace engine::ui {

void InputField::remap(const CloneMap& map) {
    if (Text* t = m_text_component.get()) m_text_component.reset(static_cast<Text*>(map.component(t)));
    if (Text* t = m_placeholder.get()) m_placeholder.reset(static_cast<Text*>(map.component(t)));
}

void InputField::set_text_component(Text* text) {
    m_text_component.reset(text);
    if (text) text->set_wrap(false);
}

void InputField::set_text(std::string text) {
    m_text = utf8::sanitize(text);
    if (m_limit > 0 && utf8::count(m_text) > m_limit) m_text = std::string(utf8::prefix(m_text, m_limit));
    m_caret = m_anchor = m_text.size();
    changed();
}

std::string InputField::display_text() const {
    if (m_content_type != ContentType::Password) return m_text;
    return std::string(utf8::count(m_text), '*');
}

void InputField::erase_selection() {
    const std::size_t from = std::min(m_caret, m_anchor);
    const std::size_t to = std::max(m_caret, m_anchor);
    m_text.erase(from, to - from);
    m_caret = m_anchor = from;
}

void InputField::insert(std::string_view typed) {
    std::string clean = utf8::sanitize(typed);
    // One line: line breaks end nothing here, they are dropped.
    std::erase_if(clean, [](char c) { return c == '\n' || c == '\r'; });
    const bool had_selection = has_selection();
    if (had_selection) erase_selection();
    if (m_limit > 0) {
        const std::size_t room = m_limit > utf8::count(m_text) ? m_limit - utf8::count(m_text) : 0;
        clean = std::string(utf8::prefix(clean, room));
    }
    if (clean.empty() && !had_selection) return;
    m_text.insert(m_caret, clean);
    m_caret += clean.size();
    m_anchor = m_caret;
    changed();
}

void InputField::backspace() {
    if (has_selection()) {
        erase_selection();
        changed();
        return;
    }
    if (m_caret == 0) return;
    const std::size_t from = utf8::previous(m_text, m_caret);
    m_text.erase(from, m_caret - from);
    m_caret = m_anchor = from;
    changed();
}

void InputField::delete_forward() {
    if (has_selection()) {
        erase_selection();
        changed();
        return;
    }
    if (m_caret >= m_text.size()) return;
    const std::size_t to = utf8::next(m_text, m_caret);
    m_text.erase(m_caret, to - m_caret);
    m_anchor = m_caret;
    changed();
}

void InputField::move_left(bool extend) {
    if (!extend && has_selection()) m_caret = std::min(m_caret, m_anchor);
    else m_caret = utf8::previous(m_text, m_caret);
    if (!extend) m_anchor = m_caret;
}

void InputField::move_right(bool extend) {
    if (!extend && has_selection()) m_caret = std::max(m_caret, m_anchor);
    else m_caret = utf8::next(m_text, m_caret);
    if (!extend) m_anchor = m_caret;
}

void InputField::move_home(bool extend) {
    m_caret = 0;
    if (!extend) m_anchor = m_caret;
}

void InputField::move_end(bool extend) {
    m_caret = m_text.size();
    if (!extend) m_anchor = m_caret;
}

void InputField::select_all() {
    m_anchor = 0;
    m_caret = m_text.size();
}

void InputField::submit() {
    const std::string text = m_text;
    const auto listeners = m_end_edit;
    deactivate();
    for (const auto& f : listeners) f(text);
}

void InputField::activate() {
    if (m_focused) return;
    m_focused = true;
    m_focus_time = engine().time();
    if (EventSystem* events = engine().service<EventSystem>()) events->set_selected(&game_object());
}

void InputField::deactivate() {
    if (!m_focused) return;
    m_focused = false;
    if (EventSystem* events = engine().service<EventSystem>(); events && events->selected() == &game_object())
        events->set_selected(nullptr);
}

void InputField::changed() {
    show_text();
    const auto listeners = m_changed;
    for (const auto& f : listeners) f(m_text);
}

void InputField::show_text() {
    if (Text* t = m_text_component.get()) t->set_text(display_text());
    if (Text* p = m_placeholder.get()) p->set_enabled(m_text.empty());
}

void InputField::update() {
    show_text();
    if (!m_focused) return;
    EventSystem* events = engine().service<EventSystem>();
    if (events && events->selected() != &game_object()) {
        const std::string text = m_text;
        m_focused = false;
        const auto listeners = m_end_edit;
        for (const auto& f : listeners) f(text);
        return;
    }
    const Input* input = engine().service<Input>();
    if (!input) return;
    const bool shift = input->key_held("Left Shift") || input->key_held("Right Shift");
    const bool ctrl = input->key_held("Left Ctrl") || input->key_held("Right Ctrl");
    if (ctrl && input->key_down("A")) select_all();
    if (!input->text_input().empty()) insert(input->text_input());
    if (input->key_down("Backspace")) backspace();
    if (input->key_down("Delete")) delete_forward();
    if (input->key_down("Left")) move_left(shift);
    if (input->key_down("Right")) move_right(shift);
    if (input->key_down("Home")) move_home(shift);
    if (input->key_down("End")) move_end(shift);
    if (input->key_down("Return") || input->key_down("Keypad Enter")) submit();
}

void InputField::draw(DrawContext& ctx, const Rect& rect) const {
    if (!ctx.list) return;
    const glm::vec2 a = ctx.to_imgui({ rect.min.x, rect.max.y });
    const glm::vec2 b = ctx.to_imgui({ rect.max.x, rect.min.y });
    ctx.list->AddRectFilled(ImVec2(a.x, a.y), ImVec2(b.x, b.y), drawn_color().to_imgui());
    const Text* text = m_text_component.get();
    if (!m_focused || !text) return;
    const std::optional<Rect> text_rect = screen_rect_of(text->game_object());
    if (!text_rect) return;
    const FontMeasure measure(ctx.fonts, text->font());
    const Canvas* canvas = root_canvas_of(game_object());
    const float size = text->pixel_size(*text_rect, canvas ? canvas->scale_factor() : 1.0f, measure);
    const std::string shown = display_text();
    // Byte offsets in the shown text: masking turns each code point into one byte.
    const auto shown_offset = [&](std::size_t offset) {
        return m_content_type == ContentType::Password ? utf8::count(std::string_view(m_text).substr(0, offset)) : offset;
    };
    const float x0 = text_rect->min.x;
    const float caret_x = x0 + measure.width(std::string_view(shown).substr(0, shown_offset(m_caret)), size);
    const float mid = text_rect->center().y;
    const float half = measure.line_height(size) * 0.5f;
    if (has_selection()) {
        const float sel_x = x0 + measure.width(std::string_view(shown).substr(0, shown_offset(m_anchor)), size);
        const glm::vec2 s0 = ctx.to_imgui({ std::min(caret_x, sel_x), mid + half });
        const glm::vec2 s1 = ctx.to_imgui({ std::max(caret_x, sel_x), mid - half });
        ctx.list->AddRectFilled(ImVec2(s0.x, s0.y), ImVec2(s1.x, s1.y), Color { 0.66f, 0.81f, 1.0f, 0.75f }.to_imgui());
    }
    // The caret blinks: half a second on, half off, from the moment of focus.
    const double since = engine().time() - m_focus_time;
    if (std::fmod(since, 1.0) >= 0.5) return;
    const glm::vec2 c0 = ctx.to_imgui({ caret_x, mid + half });
    const glm::vec2 c1 = ctx.to_imgui({ caret_x, mid - half });
    ctx.list->AddLine(ImVec2(c0.x, c0.y), ImVec2(c1.x, c1.y), text->drawn_color().to_imgui(), std::max(1.0f, size * 0.06f));
}

} // namespace engine::ui
