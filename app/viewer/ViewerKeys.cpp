/*
 * Turns key presses into changes of makeSkyBox's shared state, which its own update then shows.
 */
#include "app/viewer/ViewerKeys.h"

#include "app/viewer/makeSkyBox.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"

namespace app {

void ViewerKeys::update() {
    const engine::Input* input = engine().service<engine::Input>();
    if (!input || m_leaving) return;
    if (input->key_down("Right")) makeSkyBox::increment_index();
    if (input->key_down("Left")) makeSkyBox::decrement_index();
    if (input->key_down("S")) makeSkyBox::set_is_slide_show(!makeSkyBox::get_is_slide_show());
    if (input->key_down("V")) {
        makeSkyBox::toggle_vr_mode();
        // Blocks later keys, so a second V cannot flip the mode back while the viewer reopens.
        m_leaving = true;
        if (reopen_viewer) reopen_viewer();
        return;
    }
}

} // namespace app
