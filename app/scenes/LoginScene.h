#pragma once
// The "Login" screen: title, user name and password fields, sign-in button, the message line,
// register and forgot-password links, and a back arrow.

namespace engine {
class Scene;
}

namespace app {

void build_login_scene(engine::Scene& scene);

} // namespace app
