/*
 * Builds the input, event, font, toast and world panel services and hands them to an engine, and
 * turns a scene's world-space canvases into panels that can be drawn elsewhere. The event system
 * is constructed on the input object, so input is made first; the panel service carries
 * world_panels_of itself, which gathers the canvases afresh on each call.
 */
#include "engine/ui/UiServices.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/WorldPanels.h"
#include "engine/input/Input.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Fonts.h"
#include "engine/ui/Toast.h"
#include "engine/ui/UiTree.h"

namespace engine::ui {

void attach_input_and_ui(Engine& engine) {
    auto input = std::make_shared<Input>(engine);
    engine.set_service<Input>(input);
    engine.set_service<EventSystem>(std::make_shared<EventSystem>(engine, *input));
    if (!engine.service<Fonts>()) engine.set_service<Fonts>(std::make_shared<Fonts>(engine));  // made early by a fast start
    engine.set_service<Toast>(std::make_shared<Toast>(engine));
    engine.set_service<WorldPanels>(std::make_shared<WorldPanels>(WorldPanels { world_panels_of }));
}

std::vector<WorldPanel> world_panels_of(const Scene& scene) {
    std::vector<WorldPanel> panels;
    for (Canvas* canvas : world_space_canvases(scene)) {
        WorldPanel panel;
        panel.model = canvas->transform().local_to_world();
        panel.size_px = canvas->world_size_px();
        panel.size_m = panel.size_px * canvas->metres_per_pixel();
        // Holds a bare canvas pointer, so the panel must not be drawn after its canvas is
        // destroyed.
        panel.draw = [canvas](ImDrawList* list) { draw_canvas_ui(*canvas, list); };
        panels.push_back(std::move(panel));
    }
    return panels;
}

} // namespace engine::ui
