/*
 * Keeps a chosen index into a list of options and builds a temporary pop-up to change it. show()
 * creates a full-screen blocker and, above it, a list with one button per option, both under the
 * root canvas. A tapped row calls set_value() and then hide(), while a tap on the blocker only
 * calls hide(). Since the pop-up is not a child of the drop-down, disabling or destroying the
 * drop-down has to call hide() as well.
 */
#include "engine/ui/Dropdown.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine::ui {

namespace {

// Closes the list when a tap lands beside it.
class DropdownBlocker : public Component, public PointerHandler {
public:
    explicit DropdownBlocker(Dropdown* owner) : m_owner(owner) {}
    void on_click(const PointerEvent&) override {
        if (Dropdown* d = m_owner.get()) d->hide();
    }

private:
    Weak<Dropdown> m_owner;
};

constexpr int kListSortOrder = 30000;

} // namespace

// Built field by field so that the copy starts closed: the open list and blocker belong to the
// original and are left out.
std::unique_ptr<Component> Dropdown::clone() const {
    auto copy = std::make_unique<Dropdown>();
    copy->m_options = m_options;
    copy->m_value = m_value;
    copy->m_interactable = m_interactable;
    copy->m_caption = m_caption;
    copy->m_changed = m_changed;
    copy->set_enabled(enabled());
    return copy;
}

void Dropdown::remap(const CloneMap& map) {
    // Moves the caption from the original's text to its counterpart in the cloned tree.
    if (Text* t = m_caption.get()) m_caption.reset(static_cast<Text*>(map.component(t)));
}

void Dropdown::set_options(std::vector<std::string> options) {
    m_options = std::move(options);
    // With three options an index of 4 becomes 2. The inner max keeps the upper bound at 0 for an
    // empty list, as clamp needs a range that is not reversed.
    m_value = std::clamp(m_value, 0, std::max(0, int(m_options.size()) - 1));
    refresh_shown_value();
}

void Dropdown::set_value_without_notify(int index) {
    m_value = std::clamp(index, 0, std::max(0, int(m_options.size()) - 1));
    refresh_shown_value();
}

void Dropdown::set_value(int index) {
    const int before = m_value;
    set_value_without_notify(index);
    // Compared after clamping: with three options and value 2, set_value(9) runs no handler.
    if (m_value == before) return;
    // A copy, because a handler that adds another one would upset the loop over m_changed.
    const auto listeners = m_changed;
    for (const auto& f : listeners) f(m_value);
}

void Dropdown::refresh_shown_value() {
    // An empty list still passes a value of 0, so it must not be used as an index.
    if (Text* caption = m_caption.get())
        caption->set_text(m_options.empty() ? std::string() : m_options[std::size_t(m_value)]);
}

void Dropdown::show() {
    if (!m_interactable || expanded() || m_options.empty()) return;
    Canvas* root = root_canvas_of(game_object());
    const std::optional<Rect> own = screen_rect_of(game_object());
    if (!root || !own) return;
    GameObject& canvas_object = root->game_object();
    const float scale = root->scale_factor();
    Scene& s = scene();

    GameObject& blocker = s.create("Blocker", &canvas_object);
    blocker.add_component<RectTransform>().stretch_to_parent();
    auto& blocker_canvas = blocker.add_component<Canvas>();
    blocker_canvas.set_override_sorting(true);
    // One below the list, so rows take their taps first and the blocker gets those beside them.
    blocker_canvas.set_sort_order(kListSortOrder - 1);
    // A press is routed from the graphic it hits, so the blocker needs one to receive taps.
    blocker.add_component<Image>(kClear);
    blocker.add_component<DropdownBlocker>(this);
    m_blocker.reset(&blocker);

    // The list hangs below the drop-down, one row of its height per option.
    const Text* caption = m_caption.get();
    // The rect is in pixels and the layout in canvas units: 90 pixels at scale 1.5 make a row of
    // 60.
    const float row_h = own->height() / scale;
    const float width = own->width() / scale;
    GameObject& list = s.create("Dropdown List", &canvas_object);
    auto& list_rt = list.add_component<RectTransform>();
    list_rt.set_anchors(glm::vec2(0.0f), glm::vec2(0.0f));
    // The list's top-left corner is pinned to the drop-down's bottom-left one, so it grows
    // downwards.
    list_rt.set_pivot({ 0.0f, 1.0f });
    list_rt.set_anchored_position({ own->min.x / scale, own->min.y / scale });
    list_rt.set_size_delta({ width, row_h * float(m_options.size()) });
    auto& list_canvas = list.add_component<Canvas>();
    list_canvas.set_override_sorting(true);
    list_canvas.set_sort_order(kListSortOrder);
    list.add_component<Image>(Color { 0.2f, 0.2f, 0.2f, 1.0f });
    for (std::size_t i = 0; i < m_options.size(); ++i) {
        GameObject& item = s.create("Item " + std::to_string(i) + ": " + m_options[i], &list);
        auto& rt = item.add_component<RectTransform>();
        rt.set_anchors({ 0.0f, 1.0f }, { 1.0f, 1.0f });
        rt.set_pivot({ 0.5f, 1.0f });
        // Rows hang from the list's top edge: with a height of 60, row 2 sits at -120.
        rt.set_anchored_position({ 0.0f, -row_h * float(i) });
        rt.set_size_delta({ 0.0f, row_h });
        item.add_component<Image>(int(i) == m_value ? Color { 0.85f, 0.9f, 1.0f, 1.0f } : kWhite);
        auto& button = item.add_component<Button>();
        // The weak reference lets a row outlive the drop-down; its tap then does nothing.
        button.add_listener([self = Weak<Dropdown>(this), i] {
            if (Dropdown* d = self.get()) {
                d->set_value(int(i));
                d->hide();
            }
        });
        GameObject& label = s.create("Item Label", &item);
        auto& label_rt = label.add_component<RectTransform>();
        label_rt.stretch_to_parent();
        label_rt.set_size_delta({ -20.0f, 0.0f });
        auto& text = label.add_component<Text>(m_options[i]);
        text.set_alignment(TextAnchor::MiddleLeft);
        text.set_wrap(false);
        text.set_color(kBlack);
        if (caption) {
            text.set_font(caption->font());
            text.set_font_size(caption->font_size());
        }
    }
    m_list.reset(&list);
}

void Dropdown::hide() {
    if (GameObject* list = m_list.get()) list->destroy();
    if (GameObject* blocker = m_blocker.get()) blocker->destroy();
    // Cleared at once, so expanded() is false and show() can open a new list. A second hide()
    // finds nothing to destroy.
    m_list.reset(nullptr);
    m_blocker.reset(nullptr);
}

} // namespace engine::ui
