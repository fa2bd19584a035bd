#pragma once
// One project as a metadata file records it, plus the download plan the synchronisation
// engine fills in (archive URLs and the folders they are extracted into, index by index).
//
// Index: identity | views | download plan | flags

#include "app/store/meta_data_view.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app {

class MetaDataNode {
public:
    // ---- Identity: id and name absent, view count -1 (not set) until read or set --------
    const std::optional<std::string>& get_project_id() const { return m_project_id; }
    void set_project_id(std::optional<std::string> id) { m_project_id = std::move(id); }
    const std::optional<std::string>& get_project_name() const { return m_project_name; }
    void set_project_name(std::optional<std::string> name) { m_project_name = std::move(name); }
    std::int32_t get_view_count() const { return m_view_count; }
    void set_view_count(std::int32_t count) { m_view_count = count; }
    // Id and name present and the view count set.
    bool check_valid() const;

    // ---- Views, in file order -------------------------------------------------------------
    // The list itself, not a copy.
    std::vector<meta_data_view>& get_views() { return m_views; }
    const std::vector<meta_data_view>& get_views() const { return m_views; }
    // Appends only a view whose id and name are present.
    void add_view(const meta_data_view& view);

    // ---- Download plan: both append only while check_valid() holds ------------------------
    void add_url(const std::string& url);
    void add_path(const std::string& path);
    // Append copies of all entries to the list given, in order.
    void get_urls(std::vector<std::string>& list) const;
    void get_paths(std::vector<std::string>& list) const;

    // ---- Flags --------------------------------------------------------------------------
    // The project is not yet in the app file, so it is appended whole rather than extended.
    void set_is_new_node(bool is_new) { m_is_new_node = is_new; }
    bool get_is_new_node() const { return m_is_new_node; }

    // Writes "Project: " and the name to the log.
    void print() const;

    // Two nodes are the same project when their ids are equal; nothing else counts.
    bool operator==(const MetaDataNode& other) const { return m_project_id == other.m_project_id; }

private:
    std::vector<meta_data_view> m_views;
    std::optional<std::string> m_project_id;
    std::optional<std::string> m_project_name;
    std::int32_t m_view_count { -1 };
    std::vector<std::string> m_urls;
    std::vector<std::string> m_paths;
    bool m_is_new_node { false };
};

} // namespace app
