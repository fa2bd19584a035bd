#pragma once
// The engine's log: ordinary lines and error lines, plain text without prefix or time stamp.
// Owned by the Engine; free functions route to the current engine's log (or stderr without one).
//
// Index: Log (sink + file + captures) | log_line / log_error | LogCapture (tests)

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Ordinary, Error };

struct LogEntry {
    LogLevel level { LogLevel::Ordinary };
    std::string text;
};

class LogCapture;

class Log {
public:
    Log();
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // Writes one line (a trailing newline is added); safe from worker threads.
    void write(LogLevel level, std::string_view text);
    // Also append every line to this file (opened for append); false when it cannot be opened.
    bool open_file(const std::string& path);
    // Lines go to stderr unless silenced (tests that capture keep the console quiet).
    void set_console(bool on) { m_console = on; }

private:
    friend class LogCapture;
    std::mutex m_mutex;
    FILE* m_file { nullptr };
    bool m_console { true };
    std::vector<LogCapture*> m_captures;
};

// Ordinary line / error line on the current engine's log.
void log_line(std::string_view text);
void log_error(std::string_view text);

// Records every line written to a log while it lives. For tests.
class LogCapture {
public:
    explicit LogCapture(Log& log);
    LogCapture(); // captures the current engine's log
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogEntry>& entries() const { return m_entries; }
    std::vector<std::string> lines() const;   // texts of all entries, in order
    bool contains(std::string_view text) const; // an entry equal to text
    bool contains_prefix(std::string_view prefix) const;
    std::size_t count(std::string_view text) const;
    void clear() { m_entries.clear(); }

private:
    friend class Log;
    Log& m_log;
    std::vector<LogEntry> m_entries;
};

} // namespace engine
