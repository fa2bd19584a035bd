/*
 * Keeps the simulated phone screen's pixel size and orientation in step with each other. The
 * requested orientation may be automatic, while the device orientation is a fixed one. Requests
 * and new shape sizes go through reshape(), which tells the listener about a changed size.
 * set_size() works the other way round, from a given size back to the device orientation.
 */
#include "engine/platform/Screen.h"

namespace engine {

std::string_view to_string(ScreenOrientation orientation) {
    switch (orientation) {
    case ScreenOrientation::Portrait: return "Portrait";
    case ScreenOrientation::PortraitUpsideDown: return "PortraitUpsideDown";
    case ScreenOrientation::LandscapeLeft: return "LandscapeLeft";
    case ScreenOrientation::LandscapeRight: return "LandscapeRight";
    case ScreenOrientation::AutoRotation: return "AutoRotation";
    }
    return "Portrait";
}

namespace {
bool allowed(const AutoRotation& flags, ScreenOrientation orientation) {
    switch (orientation) {
    case ScreenOrientation::Portrait: return flags.to_portrait;
    case ScreenOrientation::PortraitUpsideDown: return flags.to_portrait_upside_down;
    case ScreenOrientation::LandscapeLeft: return flags.to_landscape_left;
    case ScreenOrientation::LandscapeRight: return flags.to_landscape_right;
    // AutoRotation is a mode and not a position the device can be in, so it has no flag of its
    // own.
    case ScreenOrientation::AutoRotation: return false;
    }
    return false;
}
} // namespace

void Screen::set_orientation(ScreenOrientation orientation) {
    m_orientation = orientation;
    switch (orientation) {
    case ScreenOrientation::Portrait:
    case ScreenOrientation::PortraitUpsideDown: m_device = orientation; reshape(false); break;
    case ScreenOrientation::LandscapeLeft:
    case ScreenOrientation::LandscapeRight: m_device = orientation; reshape(true); break;
    case ScreenOrientation::AutoRotation: turn_to_allowed(); break;
    }
}

void Screen::set_auto_rotation(AutoRotation flags) {
    m_auto = flags;
    // Under a fixed orientation the flags are only stored; they count once AutoRotation is
    // requested.
    if (m_orientation == ScreenOrientation::AutoRotation) turn_to_allowed();
}

void Screen::turn_to_allowed() {
    // An allowed orientation stays, even when another one comes earlier in the list below. With
    // all four flags off, the loop finds nothing and the screen keeps its state.
    if (allowed(m_auto, m_device)) return;
    for (ScreenOrientation o : { ScreenOrientation::Portrait, ScreenOrientation::LandscapeLeft,
                                 ScreenOrientation::LandscapeRight, ScreenOrientation::PortraitUpsideDown }) {
        if (!allowed(m_auto, o)) continue;
        m_device = o;
        reshape(o == ScreenOrientation::LandscapeLeft || o == ScreenOrientation::LandscapeRight);
        return;
    }
}

void Screen::set_shape_sizes(int portrait_w, int portrait_h) {
    m_portrait_w = portrait_w;
    m_portrait_h = portrait_h;
    // The shape is read from the old size, so a landscape screen stays landscape with the new
    // sizes.
    reshape(is_landscape());
}

void Screen::set_size(int width, int height) {
    m_width = width;
    m_height = height;
    // A window the user drags into the other shape is a turned phone.
    const bool device_landscape = m_device == ScreenOrientation::LandscapeLeft || m_device == ScreenOrientation::LandscapeRight;
    // A square size passes both tests and keeps the orientation. The listener is not called from
    // here.
    if (width > height && !device_landscape) m_device = ScreenOrientation::LandscapeLeft;
    if (width < height && device_landscape) m_device = ScreenOrientation::Portrait;
}

void Screen::reshape(bool landscape) {
    // Landscape is the portrait size with its sides swapped: 540 x 960 becomes 960 x 540.
    const int w = landscape ? m_portrait_h : m_portrait_w;
    const int h = landscape ? m_portrait_w : m_portrait_h;
    if (w == m_width && h == m_height) return;
    // Stored before the listener runs, so a listener that reads width() or height() sees the new
    // size.
    m_width = w;
    m_height = h;
    if (m_listener) m_listener(w, h);
}

} // namespace engine
