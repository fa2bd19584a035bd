#pragma once
// What each screen does with the orientation when it is entered (and the viewer when it goes).
// Each screen calls its rule from its wake or start step.

#include "engine/platform/Screen.h"

namespace app {

// Browser: rotation into the two portrait orientations only; set to portrait.
void apply_browser_orientation(engine::Screen& screen);
// Language choice: portrait orientations only; portrait if it is not; then automatic rotation.
void apply_language_orientation(engine::Screen& screen);
// Share and enter-code screens: rotation into landscape off; set to portrait.
void apply_share_orientation(engine::Screen& screen);
// Transition: all automatic rotation off; the orientation stays as it is.
void apply_transition_orientation(engine::Screen& screen);
// Viewer: rotation into portrait off; in VR mode a portrait screen turns landscape-left.
void apply_viewer_orientation(engine::Screen& screen, bool vr_mode);
// Viewer torn down: back to portrait.
void restore_viewer_orientation(engine::Screen& screen);
// Immediate-mode browser: all four orientations; portrait, then automatic rotation.
void apply_immediate_browser_orientation(engine::Screen& screen);

} // namespace app
