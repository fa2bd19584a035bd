/*
 * Keeps an edited UTF-8 string with a caret and an anchor, both byte offsets into the real text,
 * and shows a slice of it in a separate Text label. Each frame update refreshes the label, checks
 * that the event system still has this object selected, and turns key presses into the editing
 * calls. Edits that alter the text end in changed, which refreshes the label before it tells the
 * listeners. draw then measures the label's slice to place the selection and the caret, so it
 * depends on the view start that show_text stored.
 */
#include "engine/ui/InputField.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Fonts.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Utf8.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace engine::ui {

// Works in three steps: bring the start forward until the caret fits, bring it back while the
// whole rest of the text fits, then extend the end. With ten letters of 10 px, width 50 and the
// caret at 10, a start of 0 becomes 5 and the range is [5, 10). Moving the caret to 3 then pulls
// the start to 3 and gives [3, 8).
VisibleRange visible_range(std::string_view shown, std::size_t caret, std::size_t first, float width, float size_px,
                           const TextMeasure& measure) {
    const auto span_width = [&](std::size_t from, std::size_t to) { return measure.width(shown.substr(from, to - from), size_px); };
    caret = std::min(caret, shown.size());
    // A caret left of the old view becomes the new start, which scrolls the text back to it.
    first = std::min(first, caret);
    // A start inside a code point (the text changed under it) moves to that code point's start.
    if (first > 0 && first < shown.size()) first = utf8::previous(shown, utf8::next(shown, first));
    while (first < caret && span_width(first, caret) > width) first = utf8::next(shown, first);
    while (first > 0 && span_width(utf8::previous(shown, first), shown.size()) <= width) first = utf8::previous(shown, first);
    std::size_t last = first;
    while (last < shown.size()) {
        const std::size_t next = utf8::next(shown, last);
        // Code points before the caret are taken without a width check, since the start was
        // already chosen to make them fit; last therefore never ends up before the caret.
        if (next > caret && span_width(first, next) > width) break;
        last = next;
    }
    return { first, last };
}

// A cloned field still points at the labels of its source; the map swaps them for their
// counterparts. The casts rely on the map returning a component of the same type.
void InputField::remap(const CloneMap& map) {
    if (Text* t = m_text_component.get()) m_text_component.reset(static_cast<Text*>(map.component(t)));
    if (Text* t = m_placeholder.get()) m_placeholder.reset(static_cast<Text*>(map.component(t)));
}

// Wrapping is turned off because visible_range picks the slice by its width on a single line. Null
// detaches the label.
void InputField::set_text_component(Text* text) {
    m_text_component.reset(text);
    if (text) text->set_wrap(false);
}

// Sanitizes first, so that counting and cutting work on valid UTF-8. A limit of 0 means no limit;
// otherwise the text is cut to that many code points, not bytes. The caret is set after the cut so
// that it stays inside the text, and the change listeners run even when the new text equals the
// old.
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

// Accepts the caret on either side of the anchor. It does not refresh the label or tell the
// listeners; callers do that through changed once their edit is complete.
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
    // The selection goes first, so the code points it held count as free room. With limit 5 and
    // "bcd" selected in "abcde", typing "wxyz" leaves "ae", room for 3, and so "awxye" with the
    // caret at 4.
    const bool had_selection = has_selection();
    if (had_selection) erase_selection();
    if (m_limit > 0) {
        // The limit can be lowered below the current length without cutting the text, so the
        // comparison guards the unsigned subtraction.
        const std::size_t room = m_limit > utf8::count(m_text) ? m_limit - utf8::count(m_text) : 0;
        clean = std::string(utf8::prefix(clean, room));
    }
    // With nothing left to insert, an erased selection is still a change that must be announced.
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
    // Steps back a whole code point: with the caret at 3 in "aé", whose é takes two bytes, from is
    // 1 and both bytes go.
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

// Without extend, a selection collapses to its left edge instead of moving a step: caret 4 and
// anchor 1 give 1. With extend the anchor stays put, so the selection grows or shrinks with the
// caret.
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

void InputField::paste() {
    const std::string clip = engine().shell().clipboard_text();
    if (!clip.empty()) insert(clip);
}

// Focus is dropped before the listeners run, so the next update does not see a lost selection and
// report the end of the edit a second time. Text and listener lists are copied, so a listener may
// edit the field or register others without disturbing these loops.
void InputField::submit() {
    const std::string text = m_text;
    const auto listeners = m_end_edit;
    const auto submitted = m_submit;
    deactivate();
    for (const auto& f : listeners) f(text);
    for (const auto& f : submitted) f(text);
}

// Returns early when already focused, so another tap does not restart the caret's blink. The
// object must become the selected one here, because update gives up the focus as soon as something
// else is selected.
void InputField::activate() {
    if (m_focused) return;
    m_focused = true;
    m_focus_time = engine().time();
    m_focus_frame = engine().frame_count();
    if (EventSystem* events = engine().service<EventSystem>()) events->set_selected(&game_object());
}

// Clears the selection only if it is still this field, so a newly selected object keeps it.
// End-edit listeners are not called here; submit and focus_neighbour do that themselves.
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

std::size_t InputField::shown_offset(std::size_t offset) const {
    // Masking turns each code point into one byte.
    if (m_content_type != ContentType::Password) return offset;
    // For "aé" the text offset 3 becomes 2, the end of "**".
    return utf8::count(std::string_view(m_text).substr(0, std::min(offset, m_text.size())));
}

void InputField::show_text() {
    if (Text* p = m_placeholder.get()) p->set_enabled(m_text.empty());
    Text* t = m_text_component.get();
    if (!t) return;
    const std::string shown = display_text();
    const std::optional<Rect> rect = screen_rect_of(t->game_object());
    // Without a usable width there is nothing to scroll against, so the label gets the full text
    // from its start.
    if (!rect || rect->width() <= 0.0f) {
        m_view_start = 0;
        t->set_text(shown);
        return;
    }
    const FontMeasure measure(engine().service<Fonts>(), t->font());
    const Canvas* canvas = root_canvas_of(game_object());
    const float size = t->pixel_size(*rect, canvas ? canvas->scale_factor() : 1.0f, measure);
    // The caret is converted to an offset in the display text first, since the range is measured
    // on what is shown, which for a password is the asterisks.
    const VisibleRange range = visible_range(shown, shown_offset(m_caret), m_view_start, rect->width(), size, measure);
    m_view_start = range.first;
    t->set_text(shown.substr(range.first, range.last - range.first));
}

void InputField::focus_neighbour(bool backwards) {
    std::vector<InputField*> fields;
    for (InputField* f : scene().find_components<InputField>())
        if (f->is_active_and_enabled()) fields.push_back(f);
    const auto self = std::find(fields.begin(), fields.end(), this);
    // With no other field to go to, or when this one is not among the active fields, the focus
    // stays where it is.
    if (fields.size() < 2 || self == fields.end()) return;
    const std::size_t at = std::size_t(self - fields.begin());
    const std::size_t n = fields.size();
    // Adding n - 1 steps back without going below zero: from field 0 of 3, (0 + 2) % 3 is 2.
    InputField* next = fields[backwards ? (at + n - 1) % n : (at + 1) % n];
    deactivate();
    const std::string text = m_text;
    const auto listeners = m_end_edit;
    for (const auto& f : listeners) f(text);
    next->activate();
}

void InputField::update() {
    show_text();
    if (!m_focused) return;
    EventSystem* events = engine().service<EventSystem>();
    // Something else was selected, for example by a tap elsewhere. The flag is cleared directly,
    // as the selection already belongs to another object, and the edit is reported as over.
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
    // The order matters when keys share a frame: Ctrl+A before Ctrl+V makes the paste replace the
    // whole text, and typed text goes in before Backspace or the arrows act.
    if (ctrl && input->key_down("A")) select_all();
    if (ctrl && input->key_down("V")) paste();
    if (!input->text_input().empty()) insert(input->text_input());
    if (input->key_down("Backspace")) backspace();
    if (input->key_down("Delete")) delete_forward();
    if (input->key_down("Left")) move_left(shift);
    if (input->key_down("Right")) move_right(shift);
    if (input->key_down("Home")) move_home(shift);
    if (input->key_down("End")) move_end(shift);
    if (input->key_down("Return") || input->key_down("Keypad Enter")) {
        submit();
        return;
    }
    // A field that took the focus from Tab in this frame leaves this frame's Tab alone.
    if (input->key_down("Tab") && m_focus_frame != engine().frame_count()) focus_neighbour(shift);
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
    // Offsets into what the label shows: the display text from the scroll position on.
    const std::string& shown = text->text();
    // Clamps to the visible slice. With the view starting at 5 and 5 bytes shown, offset 8 becomes
    // 3, while an anchor at 2 becomes 0, so a selection reaching out of view is drawn up to the
    // label's edge.
    const auto offset_in_label = [&](std::size_t offset) {
        const std::size_t at = shown_offset(offset);
        return std::min(at > m_view_start ? at - m_view_start : 0, shown.size());
    };
    const float x0 = text_rect->min.x;
    // Positions are measured from the label's left edge, so the label's text is expected to start
    // there.
    const float caret_x = x0 + measure.width(std::string_view(shown).substr(0, offset_in_label(m_caret)), size);
    const float mid = text_rect->center().y;
    const float half = measure.line_height(size) * 0.5f;
    if (has_selection()) {
        const float sel_x = x0 + measure.width(std::string_view(shown).substr(0, offset_in_label(m_anchor)), size);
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
