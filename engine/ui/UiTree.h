#pragma once
// The order in which a scene's canvases draw and take touches: root canvases and nested
// canvases with their own sorting are layers ordered by sort order (then scene order); inside a
// layer, an object draws before its children, and later siblings over earlier ones. Scroll
// views clip what they hold. Pure code: no drawing library needed to ask what a touch hits.

#include "engine/ui/Geometry.h"

#include <optional>
#include <vector>

struct ImDrawList;

namespace engine {
class Scene;
}

namespace engine::ui {

class Canvas;
class Graphic;

struct DrawItem {
    Graphic* graphic { nullptr };
    Rect rect;                  // window pixels, bottom-left
    std::optional<Rect> clip;   // from the scroll views around it
};

// Every live graphic of the scene, back to front.
std::vector<DrawItem> collect_draw_items(const Scene& scene);
// The topmost graphic at `point` (bottom-left pixels) that takes touches; nullptr if none.
Graphic* raycast(const Scene& scene, glm::vec2 point);
// Draws the scene's UI into Dear ImGui's background draw list (needs a current context).
void draw_scene_ui(const Scene& scene);

// World-space canvases are left out of the above; each is laid out in its own pixels.
std::vector<Canvas*> world_space_canvases(const Scene& scene);
std::vector<DrawItem> collect_canvas_items(const Canvas& canvas);
// The topmost graphic taking touches at `point` (the canvas's pixels, bottom-left).
Graphic* raycast_canvas(const Canvas& canvas, glm::vec2 point);
// Draws one world-space canvas into `list` (y down from its top edge, as Dear ImGui draws).
void draw_canvas_ui(const Canvas& canvas, ImDrawList* list);

} // namespace engine::ui
