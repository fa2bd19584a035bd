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

void Screen::set_orientation(ScreenOrientation orientation) {
    m_orientation = orientation;
    switch (orientation) {
    case ScreenOrientation::Portrait:
    case ScreenOrientation::PortraitUpsideDown: reshape(false); break;
    case ScreenOrientation::LandscapeLeft:
    case ScreenOrientation::LandscapeRight: reshape(true); break;
    case ScreenOrientation::AutoRotation: break;
    }
}

void Screen::set_shape_sizes(int portrait_w, int portrait_h) {
    m_portrait_w = portrait_w;
    m_portrait_h = portrait_h;
    reshape(is_landscape());
}

void Screen::set_size(int width, int height) {
    m_width = width;
    m_height = height;
}

void Screen::reshape(bool landscape) {
    const int w = landscape ? m_portrait_h : m_portrait_w;
    const int h = landscape ? m_portrait_w : m_portrait_h;
    if (w == m_width && h == m_height) return;
    m_width = w;
    m_height = h;
    if (m_listener) m_listener(w, h);
}

} // namespace engine
