/*
 * Builds the screen on which a user types a share code and wires it to its controller. The shared
 * form helpers supply the endpoint repository, the canvas and the back button; the field, the
 * confirm button and the status line are added on top. The controller gets links to the repository
 * and the status text, and both buttons call it through a weak handle.
 */
#include "app/scenes/ShareWithCodeScene.h"

#include "app/login/onEnterCode.h"
#include "app/net/URL_repo.h"
#include "app/scenes/FormParts.h"
#include "app/shell/UiBuild.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Icons.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace app {

using namespace engine::ui;

void build_share_with_code_scene(engine::Scene& scene) {
    auto [repo, canvas, back] = form::frame(scene);
    form::title(canvas, "shared_project_title", 230.0f);

    // The parts are stacked by their centres: the field reaches from 142 down to 58, the confirm
    // button from 22 to -62, the status line from -85 to -155, so they don't overlap.
    InputField& code = form::input_field(canvas, "ShareCode", ui_build::centered(0.0f, 100.0f, 360.0f, 84.0f));
    code.set_character_limit(32);

    Button& confirm = ui_build::button(canvas, "Confirm", ui_build::centered(0.0f, -20.0f, 360.0f, 84.0f), form::kAccent,
                                       icon_text(Icon::Check));
    confirm.game_object().find_child("Text")->get_component<Text>()->set_font_size(44.0f);

    engine::GameObject& status = ui_build::rect(canvas, "StatusText", ui_build::centered(0.0f, -120.0f, 460.0f, 70.0f));
    auto& status_text = status.add_component<Text>();
    status_text.set_font_size(26.0f);
    status_text.set_alignment(TextAnchor::MiddleCenter);
    // Switches off the text component and not its object, so the line shows nothing until the
    // component is enabled again.
    status_text.set_enabled(false);

    engine::GameObject& controller = scene.create("EnterCodeController");
    auto& component = controller.add_component<onEnterCode>();
    component.url_repo.reset(&repo);
    component.gui_text.reset(&status_text);
    // The listeners hold a weak handle, so a click that comes after the controller is gone does
    // nothing.
    engine::Weak<onEnterCode> handle(&component);
    confirm.add_listener([handle] {
        if (onEnterCode* c = handle.get()) c->on_enter_code();
    });
    back.add_listener([handle] {
        if (onEnterCode* c = handle.get()) c->on_click_back();
    });
}

} // namespace app
