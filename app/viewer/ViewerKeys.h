#pragma once
// Keyboard control of the viewer until its menus exist: Right/Left step, S toggles the slide
// show, V toggles VR mode and reopens the viewer, Escape is the back key (stereo off, then the
// browser). Lives on the "RenderVR" screen next to makeSkyBox.

#include "engine/core/Component.h"

#include <functional>

namespace app {

class ViewerKeys : public engine::Cloneable<ViewerKeys> {
public:
    // How the viewer is opened again after V (through the transition screen, as every opening).
    std::function<void()> reopen_viewer;

protected:
    void update() override;

private:
    void go_back();
    bool m_leaving { false };
};

} // namespace app
