/*
 * Builds a minimal screen and gives its canvas a component that sets the orientation, runs the
 * first-run check and then fills in the heading. The heading is created without text, and start
 * finds it by searching the component's children, so the component has to sit on the canvas or
 * another ancestor of the heading.
 */
#include "app/shell/PlaceholderBrowser.h"

#include "app/shell/FirstRun.h"
#include "app/shell/Lang.h"
#include "app/shell/OrientationRules.h"
#include "app/shell/UiBuild.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace app {

void build_placeholder_browser(engine::Scene& scene) {
    scene.create("Main Camera");
    engine::GameObject& canvas = ui_build::canvas(scene);
    ui_build::rect(canvas, "Background", ui_build::stretched()).add_component<engine::ui::Image>(engine::ui::kWhite);
    engine::GameObject& heading = ui_build::rect(canvas, "Heading", ui_build::centered(0.0f, 400.0f, 500.0f, 80.0f));
    auto& text = heading.add_component<engine::ui::Text>();
    text.set_font(engine::ui::FontStyle::Bold);
    text.set_font_size(36.0f);
    text.set_alignment(engine::ui::TextAnchor::MiddleCenter);
    text.set_color(engine::ui::Color::hex(0x1E2A38FF));
    canvas.add_component<PlaceholderBrowser>();
}

void PlaceholderBrowser::awake() {
    apply_browser_orientation(engine().screen());
    // With false, a missing "VR_Mode" is stored as "Panoramic"; the empty callback means a stored
    // "VR" triggers no switch.
    first_run_flow(engine(), false, {});
}

void PlaceholderBrowser::start() {
    // The heading shows the chosen language at work until the browser's pages arrive.
    if (auto* text = game_object().get_component_in_children<engine::ui::Text>()) {
        Lang language_manager;
        text->set_text(language_manager.getString("projects"));
    }
}

} // namespace app
