#include "engine/gfx/SdlShell.h"

#include "engine/core/Log.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <memory>

namespace engine::gfx {

bool SdlShell::open_url_now(const std::string& url) {
    log_line("Open URL: " + url);
    if (SDL_OpenURL(url.c_str()) != 0) {
        log_line(std::string("Cannot open the URL: ") + SDL_GetError());
        return false;
    }
    return true;
}

void SdlShell::set_clipboard(const std::string& text) {
    if (SDL_SetClipboardText(text.c_str()) != 0) log_line(std::string("Cannot set the clipboard: ") + SDL_GetError());
}

std::string SdlShell::clipboard_text() const {
    if (!SDL_HasClipboardText()) return {};
    std::unique_ptr<char, void (*)(void*)> text(SDL_GetClipboardText(), SDL_free);
    return text ? std::string(text.get()) : std::string();
}

bool SdlShell::can_compose_mail() const {
    if (!m_mail_client) {
        std::string handler;
        if (FILE* query = popen("xdg-mime query default x-scheme-handler/mailto 2>/dev/null", "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, query)) handler += buffer;
            const int status = pclose(query);
            if (status != 0) handler.clear();
        }
        while (!handler.empty() && std::isspace(static_cast<unsigned char>(handler.back()))) handler.pop_back();
        m_mail_client = !handler.empty();
    }
    return *m_mail_client;
}

bool SdlShell::compose_mail(const std::string& subject, const std::string& text) {
    log_line("Open a new mail: " + subject);
    if (SDL_OpenURL(mailto_url(subject, text).c_str()) != 0) {
        log_line(std::string("Cannot open a new mail: ") + SDL_GetError());
        return false;
    }
    return true;
}

void SdlShell::move_to_background() {
    Shell::move_to_background();
    if (SDL_Window* window = SDL_GetWindowFromID(m_window_id)) SDL_MinimizeWindow(window);
}

} // namespace engine::gfx
