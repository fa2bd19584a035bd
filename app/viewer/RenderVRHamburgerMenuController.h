#pragma once
// The viewer's side menu outside VR mode: next, back, slide show on/off and exit, opened from a
// menu icon and closed by a touch outside it. Hidden with its icon in VR mode, where the floor
// menu takes its place. One per viewer screen.

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Weak.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

#include <string>

namespace app {

class RenderVRHamburgerMenuController : public engine::Component {
public:
    // Bound to the menu icon: shows the panel.
    void onClick();
    // Step when the slide show is off; nothing while it runs.
    void onNext();
    void onBack();
    // Switches the slide show; the label shows the state it is now in.
    void onSlideShow();
    // Loads the browser at once (there is no stereo rendering to switch off outside VR).
    void onExit();
    // Next, back and slide show are not interactable for a project of one view or none.
    void configure_next_back_buttons();
    // While shown: a touch outside `menu` hides it. The touch that was down when the panel
    // opened is not counted (it is the press that opened it).
    void hide_if_clicked_outside(engine::GameObject& menu);

    engine::Weak<engine::GameObject> hamburger_menu;
    engine::Weak<engine::GameObject> hamburger_menu_icon;
    engine::Weak<engine::ui::Text> next_text, back_text, slideshow_text, exit_text, headtracking_text;
    engine::Weak<engine::ui::Button> next_button, back_button, slide_show_button;

protected:
    void start() override;
    void update() override;

private:
    std::string slideshow_on;
    std::string slideshow_off;
    bool m_ignore_touch { false };  // the touch down when the panel opened
};

// The viewer's start and exit: landscape and stereo in VR mode, the back key (stereo off, then
// the browser), portrait again when the screen goes.
class RenderStart : public engine::Component {
public:
    void load_new_gui();

protected:
    void awake() override;
    void update() override;
    void on_destroy() override;

private:
    bool m_leaving { false };
};

} // namespace app
