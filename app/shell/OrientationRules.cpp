/*
 * Writes the rotation flags and the orientation a screen needs to the engine's Screen. In the flag
 * lists the first two values are the portrait orientations and the last two the landscape ones.
 * Some rules replace all four flags and so do not depend on the screen before; the share and
 * viewer rules edit the current flags and inherit the rest.
 */
#include "app/shell/OrientationRules.h"

namespace app {

using engine::AutoRotation;
using engine::ScreenOrientation;

namespace {
bool is_portrait(ScreenOrientation o) {
    return o == ScreenOrientation::Portrait || o == ScreenOrientation::PortraitUpsideDown;
}
} // namespace

void apply_browser_orientation(engine::Screen& screen) {
    screen.set_auto_rotation(AutoRotation { true, true, false, false });
    screen.set_orientation(ScreenOrientation::Portrait);
}

void apply_language_orientation(engine::Screen& screen) {
    screen.set_auto_rotation(AutoRotation { true, true, false, false });
    if (screen.device_orientation() != ScreenOrientation::Portrait) screen.set_orientation(ScreenOrientation::Portrait);
    // Automatic rotation comes last, when the flags above already limit it to the two portrait
    // orientations.
    screen.set_orientation(ScreenOrientation::AutoRotation);
}

void apply_share_orientation(engine::Screen& screen) {
    AutoRotation flags = screen.auto_rotation();
    flags.to_landscape_left = false;
    flags.to_landscape_right = false;
    screen.set_auto_rotation(flags);
    screen.set_orientation(ScreenOrientation::Portrait);
}

void apply_transition_orientation(engine::Screen& screen) {
    screen.set_auto_rotation(AutoRotation { false, false, false, false });
}

void apply_viewer_orientation(engine::Screen& screen, bool vr_mode) {
    // The landscape flags keep the values they had on entry.
    AutoRotation flags = screen.auto_rotation();
    flags.to_portrait = false;
    flags.to_portrait_upside_down = false;
    screen.set_auto_rotation(flags);
    // Outside VR mode, or when the screen is already in landscape, just the flags change.
    if (vr_mode && is_portrait(screen.device_orientation())) screen.set_orientation(ScreenOrientation::LandscapeLeft);
}

void restore_viewer_orientation(engine::Screen& screen) {
    screen.set_orientation(ScreenOrientation::Portrait);
}

void apply_immediate_browser_orientation(engine::Screen& screen) {
    screen.set_auto_rotation(AutoRotation { true, true, true, true });
    screen.set_orientation(ScreenOrientation::Portrait);
    screen.set_orientation(ScreenOrientation::AutoRotation);
}

} // namespace app
