#pragma once
// The "share_with_code" screen: title, the code field, confirm, the status line, a back arrow.

namespace engine {
class Scene;
}

namespace app {

void build_share_with_code_scene(engine::Scene& scene);

} // namespace app
