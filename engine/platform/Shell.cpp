#include "engine/platform/Shell.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine {

bool is_web_url(const std::string& url) {
    auto has_scheme = [&](std::string_view scheme) {
        if (url.size() <= scheme.size()) return false;
        // Only the URL is lowered, so the scheme passed in must be lower case.
        for (std::size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
        return true;
    };
    return has_scheme("http://") || has_scheme("https://");
}

bool Shell::open_url(const std::string& url) {
    if (!is_web_url(url)) {
        log_line("Refusing to open a URL that is not http or https");
        return false;
    }
    return open_url_now(url);
}

bool Shell::open_url_now(const std::string& url) {
    log_line("Open URL: " + url);
    return true;
}

void Shell::share_text(const std::string& subject, const std::string& text, const std::string& chooser_title) {
    set_clipboard(text);
    log_line("Share (" + chooser_title + "): " + subject + ": " + text);
    show_notice("Copied to the clipboard: " + subject);
}

void Shell::move_to_background() { log_line("Moved to the background"); }

void Shell::show_notice(std::string text) {
    m_notice = std::move(text);
    // Without a running engine the notice keeps the previous time.
    if (Engine* engine = Engine::current_or_null()) m_notice_time = engine->time();
}

} // namespace engine
