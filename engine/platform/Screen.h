#pragma once
// The phone's screen on a desktop: its size in pixels and its orientation. Portrait and
// landscape are window shapes; the window (or the headless renderer) follows this state.

#include <functional>
#include <string_view>

namespace engine {

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

std::string_view to_string(ScreenOrientation orientation);

struct AutoRotation {
    bool to_portrait { true };
    bool to_portrait_upside_down { false };
    bool to_landscape_left { true };
    bool to_landscape_right { true };
};

class Screen {
public:
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool is_landscape() const { return m_width > m_height; }
    ScreenOrientation orientation() const { return m_orientation; }
    // The orientation the screen is in now, never AutoRotation: under automatic rotation the
    // last fixed one (or the one rotation turned to).
    ScreenOrientation device_orientation() const { return m_device; }
    const AutoRotation& auto_rotation() const { return m_auto; }

    // Sets the orientation; a fixed one reshapes the screen to the matching size.
    // AutoRotation keeps the current shape (the desktop never turns by itself) unless the
    // current orientation is not allowed by the flags; it then turns to the first allowed one
    // (portrait, landscape-left, landscape-right, portrait-upside-down).
    void set_orientation(ScreenOrientation orientation);
    void set_auto_rotation(AutoRotation flags);

    // Sizes of the two shapes (scaled to fit the display by the window).
    void set_shape_sizes(int portrait_w, int portrait_h);
    // The window was resized by the user or the platform.
    void set_size(int width, int height);
    // The window listens here to reshape itself.
    void set_listener(std::function<void(int width, int height)> listener) { m_listener = std::move(listener); }

private:
    void reshape(bool landscape);
    void turn_to_allowed();

    int m_portrait_w { 540 };
    int m_portrait_h { 960 };
    int m_width { 540 };
    int m_height { 960 };
    ScreenOrientation m_orientation { ScreenOrientation::Portrait };
    ScreenOrientation m_device { ScreenOrientation::Portrait };
    AutoRotation m_auto;
    std::function<void(int, int)> m_listener;
};

} // namespace engine
