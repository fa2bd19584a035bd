#pragma once
// The first-run check of the browser's wake step: a first start opens the language choice,
// and the stored VR mode is brought into line with the in-memory flag.

#include <functional>

namespace engine { class Engine; }

namespace app {

// Step 1: when "isFirstTime" is not 1, loads "choose_language" and stores 1 (before any
// language is confirmed). Step 2: stores "VR_Mode" from vr_mode when missing; when it holds the
// opposite of vr_mode, calls toggle_vr_mode. Returns true when the language screen was queued.
// The caller's wake step goes on either way: the load happens at the end of the frame.
bool first_run_flow(engine::Engine& engine, bool vr_mode, const std::function<void()>& toggle_vr_mode);

} // namespace app
