#pragma once
// Stored preferences: typed values by key, kept in "preferences.toml" in the data folder.
// Every change is written at once, atomically, so nothing set is lost to a crash.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class Preferences {
public:
    Preferences() = default;  // in memory only until open()
    // Reads the file (a missing file is an empty store; a broken one is logged and ignored).
    void open(std::filesystem::path file);

    // A value of another type than asked for reads as the default.
    int get_int(std::string_view key, int fallback = 0) const;
    float get_float(std::string_view key, float fallback = 0.0f) const;
    std::string get_string(std::string_view key, std::string fallback = {}) const;
    bool has_key(std::string_view key) const;

    void set_int(std::string_view key, int value);
    void set_float(std::string_view key, float value);
    void set_string(std::string_view key, std::string value);
    void delete_key(std::string_view key);
    void delete_all();
    // Writes the file now; false (with a log line) when it cannot be written.
    bool save() const;

    const std::filesystem::path& file() const { return m_file; }
    using Value = std::variant<int, float, std::string>;
    const std::map<std::string, Value, std::less<>>& values() const { return m_values; }

private:
    void changed();

    std::filesystem::path m_file;
    std::map<std::string, Value, std::less<>> m_values;
};

} // namespace engine
