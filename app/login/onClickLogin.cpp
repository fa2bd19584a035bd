/*
 * Runs the password sign-in of the login screen as a coroutine task. start() picks the endpoints,
 * fills in the translated labels and looks up the fields; onClick() then passes their contents to
 * sign_in, whose success callback loads the browser scene. Failures take another path: update()
 * asks the authentication manager for its credential error each time and shows the matching text.
 */
#include "app/login/onClickLogin.h"

#include "app/net/URL_repo.h"
#include "app/shell/SceneNames.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace app {

namespace {

// Gives the language key for an error, or null when there is nothing to show.
const char* error_key(AuthenticationManager::credential_error error) {
    using E = AuthenticationManager::credential_error;
    switch (error) {
    case E::INVALID_CREDENTIALS: return "INVALID_CREDENTIALS";
    case E::CONNECTION_ERROR: return "CONNECTION_ERROR";
    case E::NONE: break;
    }
    return nullptr;
}

} // namespace

void onClickLogin::start() {
    URL_repo* repo = nullptr;
    // The assigned object comes first, then a URL_repo found in the scene, and only then the
    // built-in endpoints.
    if (engine::GameObject* o = url_repo.get()) repo = o->get_component<URL_repo>();
    if (!repo) repo = scene().find_component<URL_repo>();
    if (repo) my_auth_manager = std::make_unique<AuthenticationManager>(*repo);
    else {
        engine::log_line("The login screen has no URL_repo; using the built-in endpoints");
        my_auth_manager = std::make_unique<AuthenticationManager>();
    }
    // Must come before the set_text_of calls, which use the optional without checking it.
    language_manager.emplace();

    set_text_of("InputField_username", "username");
    set_text_of("InputField_password", "password");
    set_text_of("Login", "login");
    set_text_of("Register", "register");
    set_text_of("ForgotPassword", "forgot_password");
    set_text_of("sign_in_title", "sign_in_title");

    if (engine::GameObject* o = scene().find_any("InputField_username")) m_username_field.reset(o->get_component<engine::ui::InputField>());
    if (engine::GameObject* o = scene().find_any("InputField_password")) {
        m_password_field.reset(o->get_component<engine::ui::InputField>());
        // The handler holds a weak reference, so a submit after this component is gone does
        // nothing.
        engine::Weak<onClickLogin> self(this);
        if (engine::ui::InputField* field = m_password_field.get())
            field->on_submit([self](const std::string&) {
                if (onClickLogin* login = self.get()) login->onClick();
            });
    }
    if (engine::GameObject* o = scene().find_any("ErrorMsg")) m_error_text.reset(o->get_component<engine::ui::Text>());
    if (engine::GameObject* b = busy.get()) b->set_active(false);
}

void onClickLogin::set_text_of(const std::string& name, const std::string& key) {
    engine::GameObject* object = scene().find_any(name);
    if (!object) return;
    if (auto* text = object->get_component_in_children<engine::ui::Text>()) text->set_text(language_manager->getString(key));
}

void onClickLogin::onClick() {
    // Still null until start() has run, so an earlier click is ignored.
    if (!my_auth_manager) return;
    my_auth_manager->set_path_to_remember_me_token(engine().data_dir().string());
    engine::ui::InputField* user = m_username_field.get();
    engine::ui::InputField* password = m_password_field.get();
    // A missing field counts as empty text. Nothing here stops a second click during a sign-in, so
    // several may run at once.
    start_task(sign_in(user ? user->text() : std::string(), password ? password->text() : std::string()));
}

// The strings are taken by value so that they live in the coroutine while it is suspended.
engine::Task onClickLogin::sign_in(std::string user, std::string password) {
    ++m_running;
    if (engine::GameObject* b = busy.get()) b->set_active(true);
    engine::Weak<onClickLogin> self(this);
    co_await my_auth_manager->authenticate(std::move(user), std::move(password), [self] {
        if (onClickLogin* login = self.get()) login->load_list();
    });
    // Only the last sign-in to finish hides the dots: with two running, the first lowers the count
    // to 1 and leaves them visible.
    if (--m_running == 0)
        if (engine::GameObject* b = busy.get()) b->set_active(false);
}

void onClickLogin::load_list() { engine().scenes().load(scene_names::MainGUI); }

void onClickLogin::update() {
    if (my_auth_manager && m_error_text)
        if (const char* key = error_key(my_auth_manager->get_credential_error())) {
            const std::string message = language_manager->getString(key);
            // Sets the text only when it changes, since the same error is found again on each
            // update.
            if (m_error_text->text() != message) m_error_text->set_text(message);
        }
    if (engine::Input* input = engine().service<engine::Input>(); input && input->back_pressed()) load_list();
}

} // namespace app
