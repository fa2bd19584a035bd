// The shared stream of SyncManager: projects fetched by share code, re-synced at each start,
// removed when their owner withdrew the share. No sign-in; every request goes without cookie.

#include "app/config/AppConfig.h"
#include "app/store/MetaDataManager.h"
#include "app/store/SafeName.h"
#include "app/sync/SyncManager.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace app {

namespace {

// The body is optional, so its presence is tested before its size.
bool has_bytes(const ServerDTO& answer) { return answer.Bytes() && !answer.Bytes()->empty(); }
// An error that is present but empty counts as success.
bool failed(const ServerDTO& answer) { return answer.Error() && !answer.Error()->empty(); }
// A failure with no answer at all (its error is no "<status> <phrase>"): the network, not the code.
bool unreachable(const ServerDTO& answer) {
    // "404 Not Found" starts with a digit, so the server did answer; "Could not connect" does not,
    // so it counts as unreachable. failed() runs first because front() needs a non-empty string,
    // and the cast is there because isdigit is undefined for negative char values.
    return failed(answer) && !std::isdigit(static_cast<unsigned char>(answer.Error()->front()));
}

} // namespace

void SyncManager::init_shared_folders() { meta_data_manager->init_app_meta_data(file_type::shared_with); }

// Not a JSON parser: it drops quotes and square brackets and splits the rest at commas.
// ["v1","v2","Garden"] becomes v1, v2 and Garden. Blanks around the parts are kept.
std::vector<std::string> SyncManager::parse_shared_json_data(const std::string& json) {
    std::string text;
    for (char c : json)
        if (c != '"' && c != '[' && c != ']') text += c;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        // Every pass adds a part before it looks for the end, so n commas give n + 1 parts and the
        // result is never empty: even an empty text yields one empty part. The caller relies on
        // this when it calls back() and when it tests for a size of 1.
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

// Returns the views the device does not have yet, in the order given. With v1, v2 and v3 asked for
// and v1 and v3 recorded, only v2 comes back. No list, or no entry for the code, means that all
// are missing.
std::vector<std::string> SyncManager::filter_shared_views(const std::vector<std::string>& views, const std::string& code) {
    auto projects = meta_data_manager->load_xml_data(file_type::shared_with);
    if (!projects || projects->empty()) return views;
    // The search runs from the end, so if a code is listed more than once the last entry decides.
    auto found = std::find_if(projects->rbegin(), projects->rend(),
                              [&](const MetaDataNode& node) { return node.get_project_id() == code; });
    if (found == projects->rend()) return views;
    std::vector<std::string> missing;
    for (const std::string& id : views) {
        const auto& have = found->get_views();
        if (std::none_of(have.begin(), have.end(), [&](const meta_data_view& v) { return v.view_id == id; }))
            missing.push_back(id);
    }
    return missing;
}

// Looks a code up and fetches its missing views. Both the sign-up of a new code and the re-sync at
// start can use it; are_we_syncing decides whether a code without a list may lead to removal. Each
// path out calls doafter, if set, exactly once.
engine::Task SyncManager::get_shared_meta_data_and_download(std::string code, ShareCodeCallback doafter,
                                                            bool are_we_syncing) {
    if (!is_safe_path_component(code)) {
        // A code names the project's folder; one that could name anything else is no code.
        engine::log_line("Share code refused: it is not a single safe name");
        if (doafter) doafter(errors_for_share_with_code::INVALID_CODE);
        co_return;
    }
    auto answer = std::make_shared<ServerDTO>();
    OrderedMap form;
    form.set("secret", secrets().code_lookup);
    form.set("code", code);
    std::string url = url_repo->get_enter_code_url();
    co_await request(Method::post, std::move(url), std::move(form), answer);
    // This test must come before the parsing. A lost connection would otherwise read as an empty
    // list and be reported as an invalid code.
    if (unreachable(*answer)) {
        // Offline: the code may well be good, and a project shared before stays.
        engine::log_line("Share code lookup: the server cannot be reached");
        if (doafter) doafter(errors_for_share_with_code::CONNECTION_ERROR);
        co_return;
    }
    // A failed exchange is no list, whatever its body says.
    std::vector<std::string> parts = parse_shared_json_data(failed(*answer) ? std::string() : answer->text_or_empty());
    init_shared_folders();
    // A usable answer has at least one view id and the project name. An empty text and "[]" both
    // parse to a single part, so one part means there is nothing to download.
    if (parts.size() == 1) {
        // The missing list alone deletes nothing: unshare_project puts a separate question to the
        // server first.
        if (are_we_syncing) co_await unshare_project(code);
        if (doafter) doafter(errors_for_share_with_code::INVALID_CODE);
        co_return;
    }
    // The name is the last part and must be taken off before the rest can serve as view ids: v1,
    // v2, Garden leaves v1 and v2.
    std::string name = parts.back();
    parts.pop_back();
    co_await download_shared_views(code, std::move(parts), std::move(name));
    // Says that the code was good, not that every view arrived; views that failed are counted in
    // the stream's report.
    if (doafter) doafter(errors_for_share_with_code::NO_ERROR);
}

// Fetches the missing views one after another and records each as soon as it is on disk, so a
// later failure does not cost the views that came before it.
engine::Task SyncManager::download_shared_views(std::string code, std::vector<std::string> views, std::string project_name) {
    std::vector<std::string> remaining;
    // The temporary vector lives as long as the loop, so its strings can be moved out. Ids that
    // are not a single safe name are dropped here because each id is later passed on as the name
    // to extract under.
    for (std::string& id : filter_shared_views(views, code)) {
        if (is_safe_path_component(id)) remaining.push_back(std::move(id));
        else engine::log_line("Skipping view with an unsafe id in shared project " + code);
    }
    // With nothing to fetch, the observer is not told of a plan and the counters stay as they are.
    if (remaining.empty()) co_return;
    auto ids = meta_data_manager->load_project_ids(file_type::shared_with);
    // A list that cannot be loaded counts as not holding the project.
    bool is_new = !ids || std::find(ids->begin(), ids->end(), code) == ids->end();
    if (m_observer) m_observer->on_project_planned(SyncStream::shared, project_name, static_cast<int>(remaining.size()));
    int arrived_count = 0;
    for (const std::string& id : remaining) {
        MetaDataNode node;
        node.set_project_id(code);
        node.set_project_name(project_name);
        node.set_view_count(1);
        meta_data_view view;
        view.view_id = id;
        view.view_name = "null";
        view.set_new();
        node.add_view(view);

        auto answer = std::make_shared<ServerDTO>();
        OrderedMap form;
        form.set("secret", secrets().view_archive);
        form.set("code", code);
        form.set("view_id", id);
        std::string url = url_repo->get_share_download_view_url();
        co_await request(Method::post, std::move(url), std::move(form), answer);
        const std::string folder = meta_data_manager->get_folder_path(folder_type::shared_with, true) + "/" + code;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // The order of the three tests matters: only a body is unpacked, and only an unpacked view
        // is made durable. The list entry below is written after all three, so it does not name a
        // view whose files are not yet secured.
        bool arrived = has_bytes(*answer) &&
                       extract_zip_File(std::as_bytes(std::span<const std::uint8_t>(*answer->Bytes())), folder, id) &&
                       make_views_durable(SyncStream::shared);
        if (m_observer)
            m_observer->on_view_fetched(SyncStream::shared, project_name, answer->Bytes() ? answer->Bytes()->size() : 0, arrived);
        if (!arrived) {
            ++report(SyncStream::shared).views_failed;
            note_failure(SyncStream::shared, "view " + id + " of shared project " + code + " not fetched");
            continue;
        }
        ++report(SyncStream::shared).views_fetched;
        ++arrived_count;
        // The first view that arrives creates the project entry, and later ones join it. If v1 of
        // a new project fails and v2 and v3 arrive, v2 creates the entry and v3 is added to it,
        // because a failed view leaves is_new untouched.
        if (is_new) {
            meta_data_manager->append_new_meta_data(node, file_type::shared_with);
            is_new = false;
        } else {
            meta_data_manager->append_meta_data_to_existing_project(node, file_type::shared_with);
        }
    }
    // Counts the project once, however many of its views arrived.
    if (arrived_count > 0) ++report(SyncStream::shared).projects_recorded;
    if (m_observer)
        m_observer->on_project_done(SyncStream::shared, project_name, arrived_count, static_cast<int>(remaining.size()),
                                    arrived_count > 0);
    co_await engine::next_frame();
}

engine::Task SyncManager::unshare_project(std::string code) {
    auto answer = std::make_shared<ServerDTO>();
    OrderedMap form;
    form.set("secret", secrets().share_exists);
    form.set("code", code);
    std::string url = url_repo->get_shared_project_exists_url();
    co_await request(Method::post, std::move(url), std::move(form), answer);
    // Only the server's plain "FALSE" withdraws a share: a failed request never deletes.
    if (!failed(*answer) && answer->Text() == "FALSE") {
        engine::log_line("Deleting Unshared Project: " + code);
        delete_shared_project(code);
        co_return;
    }
    // Reached after a failed request and after any answer other than the exact text "FALSE"; the
    // project and its files stay in both cases.
    note_failure(SyncStream::shared, "shared project " + code + " could not be looked up");
}

engine::Task SyncManager::sync_shared_views(Action doafter) {
    begin_stream(SyncStream::shared);
    auto called = std::make_shared<bool>(false);
    Action note_called = [called] { *called = true; };
    co_await run_shared_stream(std::move(note_called));
    end_stream(SyncStream::shared);
    // run_shared_stream can return without calling back, and then doafter is not run either.
    // Otherwise it runs only after the stream has ended.
    if (*called && doafter) doafter();
}

engine::Task SyncManager::run_shared_stream(Action doafter) {
    std::error_code ec;
    // Without a shared folder there is nothing to re-sync. The error-code overload makes a missing
    // folder answer false instead of throwing.
    if (!std::filesystem::is_directory(meta_data_manager->get_folder_path(folder_type::shared_with, false), ec)) co_return;
    auto codes = meta_data_manager->load_project_ids(file_type::shared_with);
    if (codes)
        for (const std::string& code : *codes) {
            ShareCodeCallback nothing;
            // Codes are handled one at a time. The empty callback drops the per-code result, and
            // true allows a withdrawn project to be removed.
            co_await get_shared_meta_data_and_download(code, std::move(nothing), true);
        }
    co_await engine::next_frame();
    if (doafter) doafter();
}

} // namespace app
