#pragma once
// The names of the app's screens, literal and case-sensitive.

namespace app::scene_names {

inline constexpr const char* MainGUI = "MainGUI";
inline constexpr const char* Login = "Login";
inline constexpr const char* RenderVR = "RenderVR";
inline constexpr const char* share_with = "share_with";
inline constexpr const char* share_with_code = "share_with_code";
inline constexpr const char* choose_language = "choose_language";
inline constexpr const char* transition_scene = "transition_scene";

} // namespace app::scene_names
