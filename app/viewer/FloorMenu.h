#pragma once
// The menu floating in the stereo view below the eye line: next, back, slide show, hide menu and
// exit, used by gaze. While the user looks roughly level it turns (at most once a second) to
// the quarter of the compass the user faces; while the user looks up or down it holds still.
// Hidden outside VR mode. One per viewer screen.

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"
#include "engine/core/Weak.h"
#include "engine/ui/Button.h"

#include <string>

namespace app {

// The panel's yaw for a camera yaw (degrees, 0 to 360): the quarter it lies in.
float floor_menu_yaw(float camera_yaw);
// The panel holds still while the camera's pitch (0 to 360) is between 20 and 340.
bool floor_menu_holds(float camera_pitch);

class FloorMenu : public engine::Component {
public:
    static constexpr double turn_pause_seconds = 1.0;

    void onNext();
    void onBack();
    void onSlideShow();
    void onHideMenu();
    void onOpenMenu();
    // Stereo off one frame later, the browser one frame after that.
    void onExit();
    void load_new_gui();
    void onToggleVr();
    void onToggleDistortion();
    void configure_next_back_buttons();
    // Turns the panel to the user's quarter (or holds it), then waits a second.
    engine::Task rotate_menu();

    engine::Weak<engine::GameObject> toggle_button;
    engine::Weak<engine::ui::Button> next_button, back_button, slide_show_button;

protected:
    void start() override;
    void update() override;

private:
    static void turn_about_eye(engine::GameObject& object, glm::vec3 euler);

    engine::Weak<engine::GameObject> floor_menu;
    engine::Weak<engine::GameObject> toggle;
    engine::Weak<engine::GameObject> main_camera;
    std::string slide_show_on_string;
    std::string slide_show_off_string;
    bool rotate_finished { true };
    bool m_leaving { false };
};

} // namespace app
