#pragma once
// Stands in for the browser's wake step on the placeholder "MainGUI" screen: the browser
// orientation and the first-run check. Goes when the browser screen is built.

#include "engine/core/Component.h"

namespace engine {
class Scene;
}

namespace app {

// The placeholder "MainGUI" screen: a camera, a heading and this component.
void build_placeholder_browser(engine::Scene& scene);

class PlaceholderBrowser : public engine::Cloneable<PlaceholderBrowser> {
protected:
    void awake() override;
    void start() override;
};

} // namespace app
