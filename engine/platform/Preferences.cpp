/*
 * Holds typed settings in memory and mirrors them to a TOML file. Loading happens once in open;
 * after that each setter or effective deletion goes through changed, which writes the whole set
 * again. With no file set, the values live in memory only. Reads never touch the disk and return
 * the caller's fallback when a key is absent or holds another type.
 */
#include "engine/platform/Preferences.h"

#include "engine/core/Log.h"
#include "engine/platform/Files.h"

#include <sstream>
#include <toml++/toml.h>

namespace engine {

void Preferences::open(std::filesystem::path file) {
    m_file = std::move(file);
    // Cleared before anything can fail, so a missing or unreadable file leaves an empty set, not
    // the values of the file opened before.
    m_values.clear();
    std::error_code ec;
    if (!std::filesystem::exists(m_file, ec)) return;
    toml::table table;
    try {
        table = toml::parse_file(m_file.string());
    } catch (const toml::parse_error& e) {
        log_line("Preferences file " + m_file.string() + " cannot be read: " + std::string(e.description()));
        return;
    }
    for (auto&& [key, node] : table) {
        const std::string name(key.str());
        // value_exact does not convert, so the way a number is written decides its type: 3 loads
        // as an int, 3.0 as a float. Nodes of other kinds, such as booleans and tables, are not
        // loaded.
        if (auto i = node.value_exact<int64_t>()) m_values[name] = static_cast<int>(*i);
        else if (auto f = node.value_exact<double>()) m_values[name] = static_cast<float>(*f);
        else if (auto s = node.value_exact<std::string>()) m_values[name] = *s;
    }
}

// The stored type must match: a key set with set_float gives the fallback here, even if its value
// is whole.
int Preferences::get_int(std::string_view key, int fallback) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return fallback;
    if (const int* v = std::get_if<int>(&it->second)) return *v;
    return fallback;
}

float Preferences::get_float(std::string_view key, float fallback) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return fallback;
    if (const float* v = std::get_if<float>(&it->second)) return *v;
    return fallback;
}

std::string Preferences::get_string(std::string_view key, std::string fallback) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return fallback;
    if (const std::string* v = std::get_if<std::string>(&it->second)) return *v;
    return fallback;
}

bool Preferences::has_key(std::string_view key) const { return m_values.find(key) != m_values.end(); }

void Preferences::set_int(std::string_view key, int value) {
    m_values.insert_or_assign(std::string(key), value);
    changed();
}

void Preferences::set_float(std::string_view key, float value) {
    m_values.insert_or_assign(std::string(key), value);
    changed();
}

void Preferences::set_string(std::string_view key, std::string value) {
    m_values.insert_or_assign(std::string(key), std::move(value));
    changed();
}

void Preferences::delete_key(std::string_view key) {
    auto it = m_values.find(key);
    // Deleting an absent key changes nothing and so does not write the file.
    if (it == m_values.end()) return;
    m_values.erase(it);
    changed();
}

void Preferences::delete_all() {
    m_values.clear();
    changed();
}

// Runs after m_values has been updated, since save writes what the map holds at that moment.
void Preferences::changed() {
    if (!m_file.empty()) save();
}

bool Preferences::save() const {
    // Without a file there is nothing to write, which counts as success.
    if (m_file.empty()) return true;
    toml::table table;
    for (const auto& [key, value] : m_values) {
        std::visit([&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            // TOML integers and floats are 64 bits wide; both conversions widen and keep the value
            // exactly.
            if constexpr (std::is_same_v<V, int>) table.insert_or_assign(key, static_cast<int64_t>(v));
            else if constexpr (std::is_same_v<V, float>) table.insert_or_assign(key, static_cast<double>(v));
            else table.insert_or_assign(key, v);
        }, value);
    }
    std::ostringstream out;
    out << table << '\n';
    // Mode 0600 keeps the file to its owner. A failed write is logged and leaves the values in
    // memory, so the next change tries again with the full set.
    if (auto written = write_file_atomic(m_file, out.str(), 0600); !written) {
        log_line("Preferences not saved: " + written.error().message);
        return false;
    }
    return true;
}

} // namespace engine
