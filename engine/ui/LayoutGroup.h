#pragma once
// Places the active children of its object (those with a RectTransform) from their sizes, so
// that screens never compute positions by hand. Children are anchored at the top-left corner of
// the group's rect and laid out in child order. With fit_height the group's own height follows
// its content, which is what a ScrollRect's content needs to scroll exactly as far as it holds.
// Lays out when the children or the group's width change (each update), or at once on request.

#include "engine/core/Component.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::ui {

class RectTransform;

struct Padding {
    float left { 0.0f };
    float right { 0.0f };
    float top { 0.0f };
    float bottom { 0.0f };
};

class LayoutGroup : public Component {
public:
    void set_padding(Padding p) { m_padding = p; m_signature = 0; }
    const Padding& padding() const { return m_padding; }
    void set_spacing(glm::vec2 s) { m_spacing = s; m_signature = 0; }
    glm::vec2 spacing() const { return m_spacing; }
    // The group's height becomes the content's (anchors should be at the top, pivot y 1).
    void set_fit_height(bool on) { m_fit_height = on; m_signature = 0; }

    // Lays the children out now, whatever changed.
    void layout_now();
    // The content's height at the last layout, in canvas units.
    float content_height() const { return m_content_height; }

protected:
    void update() override;
    // Positions the children inside `width` canvas units; returns the content's height.
    virtual float arrange(const std::vector<RectTransform*>& children, float width) = 0;
    // Sets a child's rect: its top-left corner at (x, y) below the group's top-left, of `size`.
    static void place(RectTransform& child, glm::vec2 top_left, glm::vec2 size);

private:
    std::vector<RectTransform*> laid_out_children() const;
    std::uint64_t signature(const std::vector<RectTransform*>& children, float width) const;
    float width() const;

    Padding m_padding;
    glm::vec2 m_spacing { 0.0f };
    bool m_fit_height { false };
    float m_content_height { 0.0f };
    std::uint64_t m_signature { 0 };
};

} // namespace engine::ui
