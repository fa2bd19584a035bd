#pragma once
// What the phone's operating system does for the app: open a web page, hand a message to the
// share sheet, move the app to the background. The window replaces the headless default.

#include <string>

namespace engine {

class Shell {
public:
    virtual ~Shell() = default;
    // Only http and https URLs are opened; anything else is refused with a log line.
    virtual bool open_url(const std::string& url);
    // Desktop: the message goes to the clipboard, the log and a short notice on screen.
    virtual void share_text(const std::string& subject, const std::string& text, const std::string& chooser_title);
    virtual void move_to_background();
    // The clipboard's text (what Ctrl+V pastes); empty when it holds none. Headless, the
    // clipboard is this shell's own memory.
    virtual std::string clipboard_text() const { return m_clipboard; }
    void copy_to_clipboard(const std::string& text) { set_clipboard(text); }

    // The last notice shown (for the screen's toast and for tests); empty when none.
    const std::string& notice() const { return m_notice; }
    double notice_time() const { return m_notice_time; }

protected:
    virtual bool open_url_now(const std::string& url);
    virtual void set_clipboard(const std::string& text) { m_clipboard = text; }
    void show_notice(std::string text);

private:
    std::string m_clipboard;
    std::string m_notice;
    double m_notice_time { 0.0 };
};

bool is_web_url(const std::string& url);

} // namespace engine
