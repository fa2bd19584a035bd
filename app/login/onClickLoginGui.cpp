/*
 * Handles the login screen's navigation: back loads the browser scene, and the two page buttons
 * choose an address and hand it through open_url and open_android to the platform shell. The
 * address is worked out at each press from the app configuration and the language preference, so a
 * changed language counts from the next press.
 */
#include "app/login/onClickLoginGui.h"

#include "app/config/AppConfig.h"
#include "app/shell/AppPreferences.h"
#include "app/shell/LanguageType.h"
#include "app/shell/SceneNames.h"
#include "engine/core/Engine.h"
#include "engine/platform/Shell.h"

namespace app {

namespace {

// Returns a copy, so the result does not depend on the service afterwards; without an AppConfig
// service the defaults of WebPages apply.
WebPages pages_of(engine::Engine& engine) {
    const AppConfig* config = engine.service<AppConfig>();
    return config ? config->pages : WebPages {};
}

bool chinese(engine::Engine& engine) { return engine.prefs().get_string(prefs::Language, "") == LanguageType::Chinese(); }

} // namespace

void onClickLoginGui::onClickBack() { engine().scenes().load(scene_names::MainGUI); }

std::string onClickLoginGui::register_page() const {
    const WebPages pages = pages_of(engine());
    return chinese(engine()) ? pages.chinese_register_page : pages.register_page;
}

std::string onClickLoginGui::forgot_password_page() const {
    const WebPages pages = pages_of(engine());
    return chinese(engine()) ? pages.chinese_register_page : pages.forgot_password_page;
}

void onClickLoginGui::onRegister() { open_url(register_page()); }
void onClickLoginGui::onForgotPassword() { open_url(forgot_password_page()); }

void onClickLoginGui::open_url(const std::string& url) { open_android(url); }

// The shell refuses anything but http and https (and says so in the log).
void onClickLoginGui::open_android(const std::string& url) { engine().shell().open_url(url); }

void onClickLoginGui::open_ios(const std::string&) {}

} // namespace app
