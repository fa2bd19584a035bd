#pragma once
// Keyboard shortcuts of the viewer beside its menus: Right/Left step, S toggles the slide show,
// V toggles VR mode and reopens the viewer (Escape, the back key, is RenderStart's). Lives on
// the "RenderVR" screen next to makeSkyBox.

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
    bool m_leaving { false };
};

} // namespace app
