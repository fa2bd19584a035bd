#pragma once
// Base of everything the UI draws (texts, images, the input field's caret): a colour, a tint
// set by a button's state, and whether touches can hit it. Drawn by the canvas pass.

#include "engine/core/Component.h"
#include "engine/ui/Geometry.h"

struct ImDrawList;

namespace engine::ui {

class Fonts;

// Where a graphic draws: Dear ImGui's draw list, the fonts, the window height for flipping y.
struct DrawContext {
    ImDrawList* list { nullptr };
    Fonts* fonts { nullptr };
    float screen_height { 0.0f };
    glm::vec2 to_imgui(glm::vec2 bottom_left) const { return { bottom_left.x, screen_height - bottom_left.y }; }
};

class Graphic : public Component {
public:
    Graphic() = default;
    Graphic(const Graphic&) = default;

    const Color& color() const { return m_color; }
    void set_color(const Color& c) { m_color = c; }
    // The button's state colour multiplies the graphic's own colour.
    void set_tint(const Color& c) { m_tint = c; }
    Color drawn_color() const { return m_color * m_tint; }
    bool raycast_target() const { return m_raycast_target; }
    void set_raycast_target(bool on) { m_raycast_target = on; }

    // Draws into ctx at `rect` (window pixels, bottom-left).
    virtual void draw(DrawContext& ctx, const Rect& rect) const = 0;

private:
    Color m_color { kWhite };
    Color m_tint { kWhite };
    bool m_raycast_target { true };
};

} // namespace engine::ui
