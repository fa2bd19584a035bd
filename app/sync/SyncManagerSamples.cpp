// The sample stream of SyncManager: the featured samples, pruned and fetched without sign-in.

#include "app/store/MetaDataManager.h"
#include "app/store/SafeName.h"
#include "app/sync/SyncManager.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"

#include <algorithm>

namespace app {

namespace {

// False for a list that did not load, which makes both delete methods below return before they
// change anything.
bool lists_project(const std::optional<std::vector<MetaDataNode>>& nodes, const std::string& project_id) {
    if (!nodes) return false;
    return std::any_of(nodes->begin(), nodes->end(),
                       [&](const MetaDataNode& node) { return node.get_project_id() == project_id; });
}

} // namespace

// Puts the begin and end of the stream around run_sample_stream. That run gets a callback which
// only sets a flag, so the caller's doafter waits until end_stream has closed the stream. The flag
// is shared because the callback is moved into another coroutine while this one still has to read
// it.
engine::Task SyncManager::sync_samples(Action doafter) {
    begin_stream(SyncStream::samples);
    auto called = std::make_shared<bool>(false);
    Action note_called = [called] { *called = true; };
    co_await run_sample_stream(std::move(note_called));
    end_stream(SyncStream::samples);
    if (*called && doafter) doafter();
}

// The order matters: the server's list is refreshed first, pruning then works from it, and the
// downloads are planned last, from metadata that no longer names the pruned samples.
engine::Task SyncManager::run_sample_stream(Action doafter) {
    engine::log_line("Syncing Samples....");
    co_await download_sample_meta_data();
    // Pruning compares a fresh list with the device; without one this run deletes nothing.
    if (!report(SyncStream::samples).failed) delete_deprecated_samples();
    // This step runs even when the list could not be refreshed; the plan is then drawn from the
    // metadata files as they stand.
    co_await download_samples_from_server(std::move(doafter));
    co_await engine::next_frame();
}

// The answer passes three gates: it has a body, the body is usable as a list, and it could be
// written. A failure at any of them is noted on the samples stream, whose report run_sample_stream
// reads before it prunes.
engine::Task SyncManager::download_sample_meta_data() {
    meta_data_manager->init_app_meta_data(file_type::application_sample);
    auto answer = std::make_shared<ServerDTO>();
    std::string url = url_repo->get_download_sample_meta_url();
    co_await request(Method::get, std::move(url), OrderedMap {}, answer);
    // A missing body and an empty one are treated alike, and both are caught before the content is
    // judged, so the log tells a failed download from a bad list.
    if (!answer->Bytes() || answer->Bytes()->empty()) {
        note_failure(SyncStream::samples, "sample list not downloaded: " + answer->error_or_empty());
        co_return;
    }
    if (!is_usable_server_list(*answer, "samples.xml")) {
        note_failure(SyncStream::samples, "sample list not usable: " + answer->error_or_empty());
        co_return;
    }
    const std::string path = meta_data_manager->get_xml_file_path(file_type::server_sample).value_or("");
    auto written = write_server_list(path, *answer);
    if (!written) {
        engine::log_line("Sample meta data download fail:" + written.error().message);
        note_failure(SyncStream::samples, "samples.xml not written: " + written.error().message);
    }
}

// Whole samples go first. The deprecated views are asked for only afterwards, so that query sees
// the metadata without the samples just removed.
void SyncManager::delete_deprecated_samples() {
    for (const std::string& id : meta_data_manager->get_deprecated_sample_project_ids()) delete_sample_project(id);
    for (const MetaDataNode& node : meta_data_manager->get_deprecated_sample_views())
        for (const meta_data_view& view : node.get_views())
            if (node.get_project_id() && view.view_id) delete_sample_view(*node.get_project_id(), *view.view_id);
}

// The entry is dropped from the list before the folder is removed. A folder that fails to go is
// only logged, and the sample stays unlisted.
void SyncManager::delete_sample_project(const std::string& project_id) {
    if (!lists_project(meta_data_manager->load_xml_data(file_type::application_sample), project_id)) return;
    meta_data_manager->remove_project_from_xml(project_id, file_type::application_sample);
    if (!is_safe_path_component(project_id)) {
        engine::log_line("Not deleting a folder for the unsafe sample id " + project_id);
        return;
    }
    if (auto error = remove_folder(meta_data_manager->get_folder_path_with_project_prefix(folder_type::sample) + project_id))
        engine::log_line(*error);
}

// Only the project is looked up in the list, not the view. The view's entry is removed before its
// path is asked for, so an id the store refuses still loses its entry while no folder is touched.
void SyncManager::delete_sample_view(const std::string& project_id, const std::string& view_id) {
    if (!lists_project(meta_data_manager->load_xml_data(file_type::application_sample), project_id)) return;
    meta_data_manager->remove_view_from_xml(project_id, view_id, file_type::application_sample);
    auto path = meta_data_manager->get_view_path(project_id, view_id, folder_type::sample);
    if (!path) return; // an unsafe id: the store has said so
    if (auto error = remove_folder(*path)) engine::log_line(*error);
}

// The whole plan is built before the first request. download_nodes hands back no result here, so
// doafter means that the step has finished, not that every sample arrived.
engine::Task SyncManager::download_samples_from_server(Action doafter) {
    std::vector<MetaDataNode> list;
    create_sample_urls(list);
    co_await download_nodes(SyncStream::samples, std::move(list), file_type::application_sample, Cookie::without);
    if (doafter) doafter();
}

// Both planners get the same list, new samples first and then known samples with new views, so one
// download_nodes call serves both.
void SyncManager::create_sample_urls(std::vector<MetaDataNode>& list) {
    create_new_sample_download_urls(list);
    get_urls_for_samples_with_new_views(list);
}

void SyncManager::create_new_sample_download_urls(std::vector<MetaDataNode>& list) {
    plan_new_projects(meta_data_manager->get_new_samples_from_meta(), url_repo->get_download_sample_url(),
                      folder_type::sample, list);
}

// The server's list is passed first and the device's second; the views to fetch are those the
// first has beyond the second, so swapping them would reverse the comparison.
void SyncManager::get_urls_for_samples_with_new_views(std::vector<MetaDataNode>& list) {
    plan_projects_with_new_views(file_type::server_sample, file_type::application_sample,
                                 url_repo->get_download_sample_url(), folder_type::sample, list);
}

} // namespace app
