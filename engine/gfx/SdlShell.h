#pragma once
// The desktop shell when there is a window: web pages through SDL_OpenURL, the clipboard
// through SDL, and "move to the background" minimises the window. Owned by the Engine.

#include "engine/platform/Shell.h"

#include <cstdint>

namespace engine::gfx {

class SdlShell final : public Shell {
public:
    explicit SdlShell(std::uint32_t window_id) : m_window_id(window_id) {}
    void move_to_background() override;
    std::string clipboard_text() const override;

protected:
    bool open_url_now(const std::string& url) override;
    void set_clipboard(const std::string& text) override;

private:
    std::uint32_t m_window_id { 0 };  // looked up each time: the window may be gone
};

} // namespace engine::gfx
