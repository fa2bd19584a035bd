#pragma once
// The "Login" screen's other buttons: back to the browser, and the maker's register and
// forgot-password pages opened in the web browser (the Chinese deployment's register page for
// both when the language is Chinese). Only http and https addresses are opened.

#include "engine/core/Component.h"

#include <string>

namespace app {

class onClickLoginGui : public engine::Component {
public:
    void onClickBack();
    void onRegister();
    void onForgotPassword();
    void open_url(const std::string& url);
    void open_android(const std::string& url);
    void open_ios(const std::string& url);

    // The pages the two buttons open with the current "Language" preference.
    std::string register_page() const;
    std::string forgot_password_page() const;
};

} // namespace app
