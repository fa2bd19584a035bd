#pragma once
// The "Login" screen's sign-in: reads the user name and password fields, runs the password
// sign-in, shows the localised failure in "ErrorMsg" and returns to the browser on success.
// Return in the password field signs in as the button does; the back key leaves for the browser.

#include "app/net/AuthenticationManager.h"
#include "app/shell/Lang.h"
#include "engine/core/Component.h"
#include "engine/core/Weak.h"

#include <memory>
#include <optional>
#include <string>

namespace engine {
class GameObject;
}
namespace engine::ui {
class InputField;
class Text;
} // namespace engine::ui

namespace app {

class onClickLogin : public engine::Component {
public:
    // Starts a password sign-in with the two fields as typed; bound to the "Login" button.
    void onClick();
    // Loads the browser screen.
    void load_list();

    std::optional<Lang> language_manager;         // made when the screen starts
    engine::Weak<engine::GameObject> url_repo;    // the object with the scene's URL_repo
    std::string username { "Username" };
    // The dots shown while a sign-in runs (optional).
    engine::Weak<engine::GameObject> busy;

    AuthenticationManager* auth_manager() const { return my_auth_manager.get(); }
    int sign_ins_running() const { return m_running; }

protected:
    void start() override;
    void update() override;

private:
    engine::Task sign_in(std::string user, std::string password);
    // The first UI text within the object `name` gets the text of `key`.
    void set_text_of(const std::string& name, const std::string& key);

    std::unique_ptr<AuthenticationManager> my_auth_manager;
    engine::Weak<engine::ui::InputField> m_username_field;
    engine::Weak<engine::ui::InputField> m_password_field;
    engine::Weak<engine::ui::Text> m_error_text;
    int m_running { 0 };
};

} // namespace app
