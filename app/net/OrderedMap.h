#pragma once
// A text-to-text map that keeps insertion order: form fields and request headers go on the wire
// in the order the caller added them. Setting an existing key replaces its value in place.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

class OrderedMap {
public:
    using Entry = std::pair<std::string, std::string>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries) {
        for (const Entry& e : entries) set(e.first, e.second);
    }

    void set(std::string key, std::string value) {
        if (std::string* existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        m_entries.emplace_back(std::move(key), std::move(value));
    }
    std::string& operator[](std::string_view key) {
        if (std::string* existing = find(key)) return *existing;
        return m_entries.emplace_back(std::string(key), std::string()).second;
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    std::optional<std::string> get(std::string_view key) const {
        if (const std::string* v = find(key)) return *v;
        return std::nullopt;
    }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    bool operator==(const OrderedMap&) const = default;

private:
    std::string* find(std::string_view key) {
        for (Entry& e : m_entries)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    const std::string* find(std::string_view key) const {
        for (const Entry& e : m_entries)
            if (e.first == key) return &e.second;
        return nullptr;
    }

    std::vector<Entry> m_entries;
};

} // namespace app
