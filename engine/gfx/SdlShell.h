#pragma once
// The desktop shell when there is a window: web pages through SDL_OpenURL, the clipboard
// through SDL, new mails through the desktop's mailto: handler, and "move to the background"
// minimises the window. Owned by the Engine.

#include "engine/platform/Shell.h"

#include <cstdint>
#include <optional>

namespace engine::gfx {

class SdlShell final : public Shell {
public:
    explicit SdlShell(std::uint32_t window_id) : m_window_id(window_id) {}
    void move_to_background() override;
    std::string clipboard_text() const override;
    // A mail client is there when xdg-mime names a handler for mailto: (asked once).
    bool can_compose_mail() const override;
    bool compose_mail(const std::string& subject, const std::string& text) override;

protected:
    bool open_url_now(const std::string& url) override;
    void set_clipboard(const std::string& text) override;

private:
    std::uint32_t m_window_id { 0 };  // looked up each time: the window may be gone
    mutable std::optional<bool> m_mail_client;
};

} // namespace engine::gfx
