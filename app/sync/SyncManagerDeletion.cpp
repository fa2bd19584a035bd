// Deleting projects: an own project on the device and then on the server; a shared project on
// the device only.

#include "app/config/AppConfig.h"
#include "app/store/SafeName.h"
#include "app/sync/SyncManager.h"
#include "engine/core/Log.h"

#include <algorithm>

namespace app {

namespace {

// Ids are compared whole, so "12" does not match "123". A list that could not be loaded counts as
// not naming the project, and a node without an id never matches.
bool lists_exactly(const std::optional<std::vector<MetaDataNode>>& nodes, const std::string& project_id) {
    if (!nodes) return false;
    return std::any_of(nodes->begin(), nodes->end(),
                       [&](const MetaDataNode& node) { return node.get_project_id() == project_id; });
}

} // namespace

// Signs in first, then removes the list entry, the folder and finally the server's copy. The early
// exits call neither the observer nor doafter, so a caller cannot count on a callback.
engine::Task SyncManager::delete_project(std::string project_id, Action doafter) {
    if (!auth_manager) co_return;
    Action nothing;
    co_await auth_manager->authenticate(std::move(nothing));
    if (!auth_manager->are_we_authenticated()) co_return;
    if (!lists_exactly(meta_data_manager->load_xml_data(file_type::users_application_project_meta), project_id)) co_return;
    meta_data_manager->remove_project_from_xml(project_id, file_type::users_application_project_meta);
    // The id is appended to a path, so an id that is not a single path component leaves the folder
    // alone. The list entry is already gone by then, and the server request still goes out.
    if (is_safe_path_component(project_id)) {
        if (auto error = remove_folder(meta_data_manager->get_folder_path_with_project_prefix(folder_type::user) + project_id))
            engine::log_line(*error);
    } else {
        engine::log_line("Not deleting a folder for the unsafe project id " + project_id);
    }
    auto answer = std::make_shared<ServerDTO>();
    OrderedMap form;
    form.set("secret", secrets().delete_project);
    form.set("project_id", project_id);
    std::string url = url_repo->get_delete_project_url();
    co_await request(Method::post_with_session, std::move(url), std::move(form), answer);
    engine::log_line("ERROR: " + answer->error_or_empty());
    // The local removal is not rolled back when the server reports an error: the observer receives
    // the error text, and doafter runs either way.
    if (m_observer) m_observer->on_project_deleted(project_id, answer->error_or_empty());
    if (doafter) doafter();
}

// Also reached from unshare_project once the server has withdrawn the share. The entry leaves the
// list before the folder is touched, so a folder that cannot be removed is logged but no longer
// listed.
void SyncManager::delete_shared_project(std::string project_id) {
    if (!lists_exactly(meta_data_manager->load_xml_data(file_type::shared_with), project_id)) return;
    meta_data_manager->remove_project_from_xml(project_id, file_type::shared_with);
    if (!is_safe_path_component(project_id)) {
        engine::log_line("Failed Delete on Shared Project: the code is not a single safe name");
        return;
    }
    if (auto error = remove_folder(meta_data_manager->get_folder_path(folder_type::shared_with, true) + "/" + project_id))
        engine::log_line("Failed Delete on Shared Project: " + *error);
}

} // namespace app
