#pragma once
// The stored preferences every screen shares: their names and types. Values live in the
// engine's Preferences store, which writes each change to disk at once.

#include <array>
#include <string_view>

namespace app::prefs {

inline constexpr std::string_view isFirstTime = "isFirstTime";              // int, 1 after the first start
inline constexpr std::string_view Language = "Language";                    // "English", "French", "Chinese"
inline constexpr std::string_view VR_Mode = "VR_Mode";                      // "VR", "Panoramic"
inline constexpr std::string_view Panoramic_Controls = "Panoramic_Controls";// "Touch", "Head_Tracking"
inline constexpr std::string_view MenuState = "MenuState";                  // int 0, 1, 2
inline constexpr std::string_view share_project_id = "share_project_id";    // project id or "NULL"
inline constexpr std::string_view share_project_name = "share_project_name";// project name or "NULL"

enum class PrefType { Integer, String };

struct PrefSpec {
    std::string_view key;
    PrefType type;
};

inline constexpr std::array<PrefSpec, 7> preference_table {{
    { isFirstTime, PrefType::Integer },
    { Language, PrefType::String },
    { VR_Mode, PrefType::String },
    { Panoramic_Controls, PrefType::String },
    { MenuState, PrefType::Integer },
    { share_project_id, PrefType::String },
    { share_project_name, PrefType::String },
}};

} // namespace app::prefs
