/*
 * Builds a modal dialog out of plain UI objects: a canvas with its own sort order, a blocker over
 * the whole parent, and a panel with heading, message and a row of buttons. create assembles all
 * but the buttons and leaves the dialog hidden; add_button appends one and spreads the row anew,
 * and show and hide switch the root object. The parts are held through weak references, which
 * remap redirects after a clone.
 */
#include "engine/ui/ModalDialog.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine::ui {

namespace {
constexpr float kMargin = 24.0f;
constexpr float kButtonHeight = 64.0f;
constexpr float kButtonGap = 20.0f;

GameObject& child(GameObject& parent, const std::string& name, const RectLayout& layout) {
    GameObject& object = parent.scene().create(name, &parent);
    object.add_component<RectTransform>(layout);
    return object;
}

// A band across the panel, `top` units below its top edge, `height` high, inset by the margin.
RectLayout band(float top, float height) {
    RectLayout l;
    l.anchor_min = { 0.0f, 1.0f };
    l.anchor_max = { 1.0f, 1.0f };
    l.pivot = { 0.5f, 1.0f };
    l.anchored_position = { 0.0f, -top };
    // The anchors span the panel's width, so the size is relative to it: -48 with a centred pivot
    // leaves 24 units free on each side.
    l.size_delta = { -2.0f * kMargin, height };
    return l;
}

Text& text_on(GameObject& object, float size, FontStyle font, Color color) {
    auto& t = object.add_component<Text>();
    t.set_font_size(size);
    t.set_font(font);
    t.set_color(color);
    t.set_alignment(TextAnchor::MiddleCenter);
    // Lets long text shrink from the wanted size down to 14.
    t.set_best_fit(true, 14.0f, size);
    return t;
}
} // namespace

ModalDialog& ModalDialog::create(GameObject& root_canvas, const std::string& name, const ModalDialogStyle& style) {
    GameObject& root = root_canvas.scene().create(name, &root_canvas);
    root.add_component<RectTransform>().stretch_to_parent();
    auto& canvas = root.add_component<Canvas>();
    canvas.set_override_sorting(true);
    canvas.set_sort_order(style.sort_order);
    auto& dialog = root.add_component<ModalDialog>();
    dialog.m_style = style;

    // Created before the panel, so that the panel, a later sibling, lies on top of it.
    GameObject& blocker = root.scene().create("Blocker", &root);
    blocker.add_component<RectTransform>().stretch_to_parent();
    blocker.add_component<Image>(style.blocker);  // takes touches: nothing below reacts

    RectLayout panel_layout;
    panel_layout.size_delta = style.panel_size;
    GameObject& panel = child(root, "Panel", panel_layout);
    panel.add_component<Image>(style.panel);
    dialog.m_panel.reset(&panel);

    // What remains after three margins and the button row, shared equally by heading and message.
    // A panel 400 high leaves 264: the heading starts at 24, the message at 156 and ends at 288,
    // one margin above the buttons at 312.
    const float text_height = style.panel_size.y - 3.0f * kMargin - kButtonHeight;
    dialog.m_heading.reset(&text_on(child(panel, "Heading", band(kMargin, text_height * 0.5f)), 30.0f, FontStyle::Bold, style.heading));
    dialog.m_message.reset(&text_on(child(panel, "Message", band(kMargin + text_height * 0.5f, text_height * 0.5f)), 24.0f,
                                    FontStyle::Regular, style.message));
    root.set_active(false);
    return dialog;
}

// Needs the panel to be alive, as it is dereferenced unchecked. The button's rect starts as a
// default and gets its real place from lay_out_buttons, which also narrows the earlier buttons.
Button& ModalDialog::add_button(const std::string& name, const std::string& caption, Color color,
                                std::function<void()> on_click) {
    GameObject& object = child(*m_panel.get(), name, RectLayout {});
    object.add_component<Image>(color);
    auto& button = object.add_component<Button>();
    if (on_click) button.add_listener(std::move(on_click));
    GameObject& label = child(object, "Text", RectLayout {});
    label.get_component<RectTransform>()->stretch_to_parent();
    text_on(label, 28.0f, FontStyle::Bold, kWhite).set_text(caption);
    m_buttons.emplace_back(&button);
    lay_out_buttons();
    return button;
}

void ModalDialog::lay_out_buttons() {
    // Destroyed buttons are forgotten first, so the rest share the full width and the dereference
    // below is valid.
    std::erase_if(m_buttons, [](const Weak<Button>& b) { return !b; });
    const float n = float(m_buttons.size());
    if (n == 0.0f) return;
    const float inner = m_style.panel_size.x - 2.0f * kMargin;
    // Two buttons in a panel 600 wide: inner is 552, each is 266 wide, and the second starts at
    // 310 and ends at 576, one margin from the edge.
    const float width = (inner - kButtonGap * (n - 1.0f)) / n;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        RectLayout l;
        l.anchor_min = l.anchor_max = { 0.0f, 0.0f };
        l.pivot = { 0.0f, 0.0f };
        l.anchored_position = { kMargin + float(i) * (width + kButtonGap), kMargin };
        l.size_delta = { width, kButtonHeight };
        m_buttons[i]->game_object().get_component<RectTransform>()->set_layout(l);
    }
}

void ModalDialog::show() { game_object().set_active(true); }
void ModalDialog::hide() { game_object().set_active(false); }
// Also false while a parent of the dialog is inactive, even after show.
bool ModalDialog::shown() const { return game_object().active_in_hierarchy(); }

// Without this a cloned dialog would go on laying out the buttons of its source and adding new
// ones to the source's panel.
void ModalDialog::remap(const CloneMap& map) {
    if (GameObject* p = m_panel.get()) m_panel.reset(map.object(p));
    if (Text* t = m_heading.get()) m_heading.reset(static_cast<Text*>(map.component(t)));
    if (Text* t = m_message.get()) m_message.reset(static_cast<Text*>(map.component(t)));
    for (Weak<Button>& b : m_buttons)
        if (Button* old = b.get()) b.reset(static_cast<Button*>(map.component(old)));
}

} // namespace engine::ui
