/*
 * Drives the layout shared by the concrete groups: collects the children, lets the subclass's
 * arrange position them, and remembers a hash of what the result depended on. update compares that
 * hash each time and lays out again on a difference; setters force this by storing 0.
 */
#include "engine/ui/LayoutGroup.h"

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

#include <bit>
#include <functional>

namespace engine::ui {

std::vector<RectTransform*> LayoutGroup::laid_out_children() const {
    std::vector<RectTransform*> out;
    for (std::size_t i = 0; i < game_object().child_count(); ++i) {
        GameObject* child = game_object().child(i);
        if (!child->active_self() || child->destroy_queued()) continue;
        if (auto* rect = child->get_component<RectTransform>()) out.push_back(rect);
    }
    return out;
}

float LayoutGroup::width() const {
    const RectTransform* own = game_object().get_component<RectTransform>();
    if (!own) return 0.0f;
    // Back from screen pixels to canvas units: 600 pixels at scale 2 are 300.
    return own->screen_rect().width() / own->scale();
}

// Positions are not hashed, so moving a child by hand does not trigger a new layout.
std::uint64_t LayoutGroup::signature(const std::vector<RectTransform*>& children, float w) const {
    // Which children, in which order, with which sizes, in how wide a group.
    std::uint64_t h = std::hash<float> {}(w) ^ 0x9E3779B97F4A7C15ull;
    const auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
    mix(children.size());
    for (const RectTransform* c : children) {
        mix(reinterpret_cast<std::uintptr_t>(c));
        mix(std::bit_cast<std::uint32_t>(c->size_delta().x));
        mix(std::bit_cast<std::uint32_t>(c->size_delta().y));
    }
    return h | 1;  // never 0, which means "lay out again"
}

void LayoutGroup::layout_now() {
    const std::vector<RectTransform*> children = laid_out_children();
    const float w = width();
    m_content_height = arrange(children, w);
    if (m_fit_height)
        if (auto* own = game_object().get_component<RectTransform>()) {
            glm::vec2 size = own->size_delta();
            const RectLayout& l = own->layout();
            // Anchors spanning vertically add the parent's height; fit only what the anchors leave.
            if (l.anchor_min.y == l.anchor_max.y) size.y = m_content_height;
            own->set_size_delta(size);
        }
    // Hashed after arrange, so sizes it gave the children are included; hashing earlier would make
    // the next update lay out again.
    m_signature = signature(children, w);
}

void LayoutGroup::update() {
    const std::vector<RectTransform*> children = laid_out_children();
    if (signature(children, width()) != m_signature) layout_now();
}

void LayoutGroup::place(RectTransform& child, glm::vec2 top_left, glm::vec2 size) {
    RectLayout l = child.layout();
    l.anchor_min = l.anchor_max = { 0.0f, 1.0f };
    l.size_delta = size;
    // Converts a corner below the top into a pivot position with y up. Corner (10, 20), size
    // 100x40 and a centred pivot give (60, -40).
    l.anchored_position = { top_left.x + l.pivot.x * size.x, -(top_left.y + (1.0f - l.pivot.y) * size.y) };
    child.set_layout(l);
}

} // namespace engine::ui
