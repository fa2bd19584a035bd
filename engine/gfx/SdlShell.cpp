/*
 * Hands web pages, clipboard text and minimising over to SDL, and logs SDL's own error text when a
 * page or a clipboard write is refused.
 */
#include "engine/gfx/SdlShell.h"

#include "engine/core/Log.h"

#include <SDL.h>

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
    // SDL allocates the returned text and expects SDL_free, so the pointer carries that deleter;
    // the string is copied out before it runs.
    std::unique_ptr<char, void (*)(void*)> text(SDL_GetClipboardText(), SDL_free);
    return text ? std::string(text.get()) : std::string();
}

void SdlShell::move_to_background() {
    Shell::move_to_background();
    if (SDL_Window* window = SDL_GetWindowFromID(m_window_id)) SDL_MinimizeWindow(window);
}

} // namespace engine::gfx
