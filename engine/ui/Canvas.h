#pragma once
// The root of a UI tree drawn over the screen. A root canvas covers the window and scales canvas
// units to pixels from its reference resolution; a canvas nested inside it is laid out like any
// child, and with override_sorting draws (and takes touches) in its own sort order.

#include "engine/core/Component.h"
#include "engine/ui/Geometry.h"

#include <glm/vec2.hpp>

namespace engine::ui {

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
// Over the screen, or a flat panel placed in the 3D scene by its object's transform.
enum class RenderMode { ScreenSpace, WorldSpace };

class Canvas : public Cloneable<Canvas> {
public:
    // Pixels per canvas unit for a screen: the reference size matched by width (0) or height (1)
    // or in between, on a logarithmic scale.
    static float scale_for(glm::vec2 screen, glm::vec2 reference, float match_width_or_height);

    void set_scale_mode(ScaleMode mode) { m_scale_mode = mode; }
    void set_reference_resolution(glm::vec2 r) { m_reference = r; }
    glm::vec2 reference_resolution() const { return m_reference; }
    void set_match_width_or_height(float m) { m_match = m; }
    void set_override_sorting(bool on) { m_override_sorting = on; }
    bool override_sorting() const { return m_override_sorting; }
    void set_sort_order(int order) { m_sort_order = order; }
    int sort_order() const { return m_sort_order; }

    // A world-space canvas is laid out in its own pixels (size_px) and drawn as a panel of
    // size_px * metres_per_pixel, centred on its object, facing along the object's -Z (a camera
    // looking along +Z sees its front); the transform's position, rotation and scale count.
    void set_world_space(glm::vec2 size_px, float metres_per_pixel);
    RenderMode render_mode() const { return m_render_mode; }
    glm::vec2 world_size_px() const { return m_world_size; }
    float metres_per_pixel() const { return m_metres_per_pixel; }

    bool is_root() const;
    // Pixels per canvas unit (a nested canvas uses its root's).
    float scale_factor() const;
    // A root canvas covers the whole window.
    Rect screen_rect() const;

protected:
    // The first root canvas of the scene draws every canvas of it, in sort order.
    void on_gui() override;

private:
    ScaleMode m_scale_mode { ScaleMode::ScaleWithScreenSize };
    glm::vec2 m_reference { 540.0f, 960.0f };
    float m_match { 0.5f };
    bool m_override_sorting { false };
    int m_sort_order { 0 };
    RenderMode m_render_mode { RenderMode::ScreenSpace };
    glm::vec2 m_world_size { 0.0f };
    float m_metres_per_pixel { 0.001f };
};

} // namespace engine::ui
