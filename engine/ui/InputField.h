#pragma once
// A one-line text field: placeholder, caret, selection, password masking, text from SDL text
// events (UTF-8), paste with Ctrl+V (the platform's clipboard), submit on Return, Tab and
// Shift+Tab to the next and previous field of the screen. Focus comes from a tap on it and goes
// with a tap elsewhere. A text longer than the field scrolls sideways so that the caret stays
// in view. Editing operations are plain calls so that tests and scripts can drive them.

#include "engine/core/Weak.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerHandler.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::ui {

class Text;
class TextMeasure;

enum class ContentType { Standard, Password };

// The part [first, last) of `shown` (byte offsets at code point boundaries) that a field
// `width` pixels wide shows with the caret at byte `caret`: the previous `first` moved as
// little as needed to keep the caret in view, and back towards the start while the end of
// the text leaves room.
struct VisibleRange {
    std::size_t first { 0 };
    std::size_t last { 0 };
    bool operator==(const VisibleRange&) const = default;
};
VisibleRange visible_range(std::string_view shown, std::size_t caret, std::size_t first, float width, float size_px,
                           const TextMeasure& measure);

class InputField : public Graphic, public PointerHandler {
public:
    InputField() { set_color(Color { 0.1f, 0.1f, 0.1f, 1.0f }); }
    std::unique_ptr<Component> clone() const override { return std::make_unique<InputField>(*this); }
    void remap(const CloneMap& map) override;

    // ---- Set-up -------------------------------------------------------------------------
    // The label that shows the text (one line: it stops wrapping).
    void set_text_component(Text* text);
    Text* text_component() const { return m_text_component.get(); }
    void set_placeholder(Text* placeholder) { m_placeholder.reset(placeholder); }
    Text* placeholder() const { return m_placeholder.get(); }
    void set_content_type(ContentType type) { m_content_type = type; }
    ContentType content_type() const { return m_content_type; }
    void set_character_limit(std::size_t code_points) { m_limit = code_points; }
    void on_value_changed(std::function<void(const std::string&)> f) { m_changed.push_back(std::move(f)); }
    // Return pressed, or focus lost: the edit is over.
    void on_end_edit(std::function<void(const std::string&)> f) { m_end_edit.push_back(std::move(f)); }
    // Return pressed (after the end-edit listeners): the user asks for the screen's action.
    void on_submit(std::function<void(const std::string&)> f) { m_submit.push_back(std::move(f)); }

    // ---- Text and editing ---------------------------------------------------------------
    const std::string& text() const { return m_text; }
    void set_text(std::string text);  // caret to the end, no selection
    // What is shown: the text, or one '*' per code point for a password.
    std::string display_text() const;
    std::size_t caret() const { return m_caret; }              // byte offset in text()
    std::size_t selection_anchor() const { return m_anchor; }  // == caret when nothing is selected
    bool has_selection() const { return m_anchor != m_caret; }
    void insert(std::string_view utf8);  // replaces the selection; respects the limit
    void backspace();
    void delete_forward();
    void move_left(bool extend_selection);
    void move_right(bool extend_selection);
    void move_home(bool extend_selection);
    void move_end(bool extend_selection);
    void select_all();
    // Inserts the platform clipboard's text at the caret (one line: line breaks are dropped).
    void paste();
    void submit();
    // Byte offset in display_text() of the first character shown (the sideways scroll).
    std::size_t view_start() const { return m_view_start; }

    // ---- Focus --------------------------------------------------------------------------
    bool focused() const { return m_focused; }
    void activate();
    void deactivate();

    void on_click(const PointerEvent&) override { activate(); }
    void draw(DrawContext& ctx, const Rect& rect) const override;

protected:
    void update() override;
    void on_disable() override { m_focused = false; }

private:
    void erase_selection();
    void changed();
    void show_text();
    // Focus to the next (or previous) active field of the scene, in scene order, wrapping.
    void focus_neighbour(bool backwards);
    // The caret's byte offset in display_text().
    std::size_t shown_offset(std::size_t text_offset) const;

    std::string m_text;
    std::size_t m_caret { 0 };
    std::size_t m_anchor { 0 };
    std::size_t m_limit { 0 };
    ContentType m_content_type { ContentType::Standard };
    bool m_focused { false };
    double m_focus_time { 0.0 };
    std::uint64_t m_focus_frame { 0 };
    std::size_t m_view_start { 0 };
    Weak<Text> m_text_component;
    Weak<Text> m_placeholder;
    std::vector<std::function<void(const std::string&)>> m_changed;
    std::vector<std::function<void(const std::string&)>> m_end_edit;
    std::vector<std::function<void(const std::string&)>> m_submit;
};

} // namespace engine::ui
