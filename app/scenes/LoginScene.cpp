/*
 * Builds the sign-in screen on the shared form frame and connects its buttons to two components on
 * one controller object. The Login button goes to onClickLogin, which is given the endpoint object
 * and the busy indicator; Back, Register and ForgotPassword go to onClickLoginGui. The widgets are
 * created before the controller because its references and the listeners need them. Button
 * captions are left empty here.
 */
#include "app/scenes/LoginScene.h"

#include "app/login/onClickLogin.h"
#include "app/login/onClickLoginGui.h"
#include "app/net/URL_repo.h"
#include "app/scenes/FormParts.h"
#include "app/shell/UiBuild.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/BusyIndicator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Icons.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace app {

using namespace engine::ui;

void build_login_scene(engine::Scene& scene) {
    // The Frame is a copy but its members are references, so these names stand for the scene's own
    // objects.
    auto [repo, canvas, back] = form::frame(scene);
    form::title(canvas, "sign_in_title", 290.0f);

    // Neither the two fields nor the message below are handed to the controller here, so look for
    // lookups by object name before renaming them.
    form::input_field(canvas, "InputField_username", ui_build::centered(0.0f, 160.0f, 440.0f, 76.0f));
    form::input_field(canvas, "InputField_password", ui_build::centered(0.0f, 60.0f, 440.0f, 76.0f))
        .set_content_type(ContentType::Password);

    engine::GameObject& message = ui_build::rect(canvas, "ErrorMsg", ui_build::centered(0.0f, -25.0f, 460.0f, 70.0f));
    auto& message_text = message.add_component<Text>();
    message_text.set_font_size(24.0f);
    message_text.set_color(form::kMessage);
    message_text.set_alignment(TextAnchor::MiddleCenter);

    Button& login = ui_build::button(canvas, "Login", ui_build::centered(0.0f, -110.0f, 440.0f, 84.0f), form::kAccent, "");
    login.game_object().find_child("Text")->get_component<Text>()->set_font(FontStyle::Bold);
    // Fits the gap between the buttons: Login ends at -152, this spans -168 to -192, and Register
    // starts at -228.
    engine::GameObject& busy = ui_build::rect(canvas, "Busy", ui_build::centered(0.0f, -180.0f, 90.0f, 24.0f));
    busy.add_component<BusyIndicator>(kWhite);

    // A background with alpha 0 makes the button look like a plain text link; ForgotPassword does
    // the same.
    Button& register_button = ui_build::button(canvas, "Register", ui_build::centered(0.0f, -260.0f, 440.0f, 64.0f),
                                               Color { 1.0f, 1.0f, 1.0f, 0.0f }, "");
    register_button.game_object().find_child("Text")->get_component<Text>()->set_color(form::kLink);
    Button& forgot = ui_build::button(canvas, "ForgotPassword", ui_build::centered(0.0f, -330.0f, 440.0f, 64.0f),
                                      Color { 1.0f, 1.0f, 1.0f, 0.0f }, "");
    Text& forgot_text = *forgot.game_object().find_child("Text")->get_component<Text>();
    forgot_text.set_color(form::kLink);
    forgot_text.set_font_size(24.0f);

    engine::GameObject& controller = scene.create("LoginController");
    auto& sign_in = controller.add_component<onClickLogin>();
    // Must be the object that carries URL_repo, which is why frame() returns it.
    sign_in.url_repo.reset(&repo);
    sign_in.busy.reset(&busy);
    auto& gui = controller.add_component<onClickLoginGui>();
    // The listeners capture weak handles instead of references to the components, so a click that
    // comes after a component is destroyed finds null and does nothing.
    engine::Weak<onClickLogin> sign_in_handle(&sign_in);
    engine::Weak<onClickLoginGui> gui_handle(&gui);
    login.add_listener([sign_in_handle] {
        if (onClickLogin* c = sign_in_handle.get()) c->onClick();
    });
    back.add_listener([gui_handle] {
        if (onClickLoginGui* c = gui_handle.get()) c->onClickBack();
    });
    register_button.add_listener([gui_handle] {
        if (onClickLoginGui* c = gui_handle.get()) c->onRegister();
    });
    forgot.add_listener([gui_handle] {
        if (onClickLoginGui* c = gui_handle.get()) c->onForgotPassword();
    });
}

} // namespace app
