/*
 * Sends each line to up to three places: stderr, an appended file and the live captures. The free
 * functions find the current engine's log, or fall back to bare stderr when there is none. One
 * mutex guards the file handle and the capture list, since lines may come from several threads.
 */
#include "engine/core/Log.h"

#include "engine/core/Engine.h"

#include <algorithm>

namespace engine {

Log::Log() = default;

Log::~Log() {
    if (m_file) std::fclose(m_file);
}

void Log::write(LogLevel level, std::string_view text) {
    // Held across all outputs, so lines from different threads do not mix and captures see them in
    // the same order as the file.
    std::lock_guard lock(m_mutex);
    if (m_console) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (m_file) {
        std::fwrite(text.data(), 1, text.size(), m_file);
        std::fputc('\n', m_file);
        // Flushed per line, so lines already written are not left in the stdio buffer if the
        // process dies.
        std::fflush(m_file);
    }
    for (LogCapture* capture : m_captures) capture->m_entries.push_back({ level, std::string(text) });
}

bool Log::open_file(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "a");
    // The new file is opened before the old one is closed, so a failure leaves logging to the old
    // file as it was.
    if (!file) return false;
    std::lock_guard lock(m_mutex);
    if (m_file) std::fclose(m_file);
    m_file = file;
    return true;
}

static void write_current(LogLevel level, std::string_view text) {
    if (Engine* engine = Engine::current_or_null()) {
        engine->log().write(level, text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
}

void log_line(std::string_view text) { write_current(LogLevel::Ordinary, text); }
void log_error(std::string_view text) { write_current(LogLevel::Error, text); }

LogCapture::LogCapture(Log& log) : m_log(log) {
    std::lock_guard lock(m_log.m_mutex);
    m_log.m_captures.push_back(this);
}

// Needs a living engine, as Engine::current() asserts.
LogCapture::LogCapture() : LogCapture(Engine::current().log()) {}

LogCapture::~LogCapture() {
    // Removal takes the lock that write holds while walking the list, so no line reaches a dead
    // capture. The log must outlive its captures.
    std::lock_guard lock(m_log.m_mutex);
    std::erase(m_log.m_captures, this);
}

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> out;
    for (const LogEntry& entry : m_entries) out.push_back(entry.text);
    return out;
}

bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }

bool LogCapture::contains_prefix(std::string_view prefix) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const LogEntry& e) { return e.text.starts_with(prefix); });
}

std::size_t LogCapture::count(std::string_view text) const {
    // Whole lines are compared: "Load" does not count "Load done".
    return static_cast<std::size_t>(std::count_if(m_entries.begin(), m_entries.end(),
                                                   [&](const LogEntry& e) { return e.text == text; }));
}

} // namespace engine
