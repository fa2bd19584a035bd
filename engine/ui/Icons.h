#pragma once
// Code points of the Material Icons font (Debian's fonts-material-design-icons-iconfont), merged
// into every style of the UI font atlas. A Text shows an icon when its text holds the code point:
// `Text::set_text(icon_text(Icon::Menu))`, or an icon followed by a label.

#include <string>

namespace engine::ui {

enum class Icon : char32_t {
    Menu = 0xE5D2,
    Next = 0xE044,          // skip_next
    Back = 0xE045,          // skip_previous
    ChevronLeft = 0xE5CB,
    ChevronRight = 0xE5CC,
    ArrowBack = 0xE5C4,
    Play = 0xE037,          // play_arrow
    Pause = 0xE034,
    Stop = 0xE047,
    Exit = 0xE879,          // exit_to_app
    Close = 0xE5CD,
    Share = 0xE80D,
    Delete = 0xE872,
    Download = 0xF090,
    CloudDownload = 0xE2C0,
    Sync = 0xE627,
    Refresh = 0xE5D5,
    Settings = 0xE8B8,
    Language = 0xE894,
    Vr = 0xF082,            // vrpano
    ViewInAr = 0xE9FE,
    Panorama = 0xE40B,
    Rotation = 0xE84D,      // 3d_rotation
    ScreenRotation = 0xE1C1,
    Fullscreen = 0xE5D0,
    FullscreenExit = 0xE5D1,
    Visibility = 0xE8F4,
    Lens = 0xE3FA,
    Login = 0xEA77,
    Logout = 0xE9BA,
    Person = 0xE7FD,
    Lock = 0xE897,
    Folder = 0xE2C7,
    Home = 0xE88A,
    Add = 0xE145,
    Edit = 0xE3C9,
    Check = 0xE5CA,
    Done = 0xE876,
    Cancel = 0xE5C9,
    Info = 0xE88E,
    Warning = 0xE002,
    Error = 0xE000,
    MoreVert = 0xE5D4,
    ZoomIn = 0xE8FF,
    ZoomOut = 0xE900,
    TouchApp = 0xE913,
};

// Every named icon, in the order above (the atlas holds these from the start).
inline constexpr Icon kAllIcons[] = {
    Icon::Menu, Icon::Next, Icon::Back, Icon::ChevronLeft, Icon::ChevronRight, Icon::ArrowBack, Icon::Play,
    Icon::Pause, Icon::Stop, Icon::Exit, Icon::Close, Icon::Share, Icon::Delete, Icon::Download,
    Icon::CloudDownload, Icon::Sync, Icon::Refresh, Icon::Settings, Icon::Language, Icon::Vr, Icon::ViewInAr,
    Icon::Panorama, Icon::Rotation, Icon::ScreenRotation, Icon::Fullscreen, Icon::FullscreenExit,
    Icon::Visibility, Icon::Lens, Icon::Login, Icon::Logout, Icon::Person, Icon::Lock, Icon::Folder, Icon::Home,
    Icon::Add, Icon::Edit, Icon::Check, Icon::Done, Icon::Cancel, Icon::Info, Icon::Warning, Icon::Error,
    Icon::MoreVert, Icon::ZoomIn, Icon::ZoomOut, Icon::TouchApp,
};

// The icon fonts' code points lie in Unicode's private use area.
inline constexpr char32_t kIconRangeFirst = 0xE000;
inline constexpr char32_t kIconRangeLast = 0xF8FF;

// The icon as UTF-8 text.
std::string icon_text(Icon icon);

} // namespace engine::ui
