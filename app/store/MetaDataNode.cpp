/*
 * Guards what enters a project record: incomplete views, and URLs or paths offered to an
 * incomplete project, are dropped without telling the caller.
 */
#include "app/store/MetaDataNode.h"

#include "engine/core/Log.h"

namespace app {

bool MetaDataNode::check_valid() const {
    return m_project_id.has_value() && m_project_name.has_value() && m_view_count != -1;
}

void MetaDataNode::add_view(const meta_data_view& view) {
    if (view.valid()) m_views.push_back(view);
}

void MetaDataNode::add_url(const std::string& url) {
    // Id, name and view count must be set before the first call; a URL dropped here leaves later
    // paths at the wrong index.
    if (check_valid()) m_urls.push_back(url);
}

void MetaDataNode::add_path(const std::string& path) {
    if (check_valid()) m_paths.push_back(path);
}

void MetaDataNode::get_urls(std::vector<std::string>& list) const {
    list.insert(list.end(), m_urls.begin(), m_urls.end());
}

void MetaDataNode::get_paths(std::vector<std::string>& list) const {
    list.insert(list.end(), m_paths.begin(), m_paths.end());
}

void MetaDataNode::print() const {
    engine::log_line("Project: " + m_project_name.value_or(""));
}

} // namespace app
