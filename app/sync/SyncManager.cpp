/*
 * Brings the signed-in user's projects onto the device and holds the steps the streams share. A
 * run saves the server's project list to a file, compares it with the device's record to plan URLs
 * and target folders, then fetches the view archives in that order, extracts them and records what
 * stands. Planning reads the saved list, so the list has to be downloaded first, and the record
 * written at the end is what the next run compares against. Problems collect in one report per
 * stream, cleared by begin_stream and handed to the observer by end_stream.
 */
#include "app/sync/SyncManager.h"

#include "app/config/AppConfig.h"
#include "app/net/ServerRequest.h"
#include "app/net/URL_repo_mock.h"
#include "app/store/MetaDataManager.h"
#include "app/store/SafeName.h"
#include "app/sync/FolderRemoval.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/http/UrlEncoding.h"
#include "engine/platform/Files.h"

#include <pugixml.hpp>

#include <algorithm>
#include <future>
#include <deque>
#include <chrono>
#include <filesystem>

namespace app {

namespace fs = std::filesystem;

// ---- Construction ---------------------------------------------------------------------------

SyncManager::SyncManager(IAuthenticationManager& manager, IMetaDataManager& meta_manager, IServerRequest& server_manager)
    : auth_manager(&manager), server_request(&server_manager), meta_data_manager(&meta_manager),
      url_repo(&manager.get_url_repo()) {}

// Leaves auth_manager null, so signed_in() is false and the user stream ends at once with the
// reason "not signed in".
SyncManager::SyncManager(IURL_repo& repo, IMetaDataManager& meta_manager, IServerRequest& server_manager)
    : server_request(&server_manager), meta_data_manager(&meta_manager), url_repo(&repo) {}

SyncManager::SyncManager()
    : m_own_request(std::make_unique<ServerRequest>()), m_own_repo(std::make_unique<URL_repo_mock>()),
      m_own_store(std::make_unique<MetaDataManager>()) {
    // The other methods use only these plain pointers, so they work the same whether the objects
    // belong to the manager or to the caller.
    server_request = m_own_request.get();
    url_repo = m_own_repo.get();
    meta_data_manager = m_own_store.get();
}

// Archive fetches started ahead of their turn belong to the manager: they end with it.
SyncManager::~SyncManager() {
    // Only tasks started with this manager as owner are cancelled, which here means the archive
    // fetches of download_nodes. A stream started on a screen's component is not covered, so the
    // manager has to outlive it. The engine may already be gone, hence the null check.
    if (engine::Engine* engine = engine::Engine::current_or_null()) engine->tasks().cancel_owner(this);
}

void SyncManager::init_folders() { init_shared_folders(); }

// The extractor is made on first use and takes the stored limits then; one that already exists has
// to be told separately.
void SyncManager::set_extract_limits(ExtractLimits limits) {
    m_extract_limits = limits;
    if (m_extractor) m_extractor->set_limits(limits);
}

// ---- Helpers --------------------------------------------------------------------------------

namespace {

// An answer without a body and one with an empty body count alike as nothing received.
bool has_bytes(const ServerDTO& answer) { return answer.Bytes() && !answer.Bytes()->empty(); }

// The span points into the answer's own buffer, so the answer must stay alive and unchanged while
// the span is used.
std::span<const std::byte> body_of(const ServerDTO& answer) {
    if (!answer.Bytes()) return {};
    return std::as_bytes(std::span<const std::uint8_t>(*answer.Bytes()));
}

std::uint64_t body_size(const ServerDTO& answer) { return answer.Bytes() ? answer.Bytes()->size() : 0; }

// A server list is a metadata document: well-formed XML holding a "Quorvel" element.
bool is_metadata_document(std::span<const std::byte> bytes) {
    pugi::xml_document document;
    if (!document.load_buffer(bytes.data(), bytes.size())) return false;
    // The search walks the whole tree, so the element is accepted at any depth. An HTML error page
    // that happens to parse as XML is still refused, because it lacks that element.
    return static_cast<bool>(document.find_node([](const pugi::xml_node& node) {
        return node.type() == pugi::node_element && std::string_view(node.name()) == MetaDataManager::xml_root_heading;
    }));
}

std::string label_of(const MetaDataNode& node) {
    return node.get_project_name().value_or(node.get_project_id().value_or("?"));
}

} // namespace

// Returns a reference, so the fallback for a missing engine or configuration is a static empty
// object that outlives the call.
const Secrets& SyncManager::secrets() const {
    static const Secrets none;
    if (engine::Engine* engine = engine::Engine::current_or_null())
        if (const AppConfig* config = engine->service<AppConfig>()) return config->secrets;
    return none;
}

// Strips trailing slashes but keeps a lone one: "/data//" becomes "/data", while "/" stays "/".
std::string SyncManager::root_folder() {
    std::string root = meta_data_manager->get_folder_path(folder_type::root, false);
    while (root.size() > 1 && root.ends_with('/')) root.pop_back();
    return root;
}

bool SyncManager::signed_in() const { return auth_manager && auth_manager->are_we_authenticated(); }

void SyncManager::begin_stream(SyncStream stream) { report(stream) = StreamReport {}; }

void SyncManager::end_stream(SyncStream stream) {
    if (m_observer) m_observer->on_stream_end(stream, report(stream));
}

// Keeps the first reason and ignores later ones, so the report names the problem that came first
// even when others follow from it. The failed flag stays set until begin_stream resets the report.
void SyncManager::note_failure(SyncStream stream, std::string reason) {
    StreamReport& r = report(stream);
    if (!r.failed) r.reason = std::move(reason);
    r.failed = true;
}

std::expected<void, engine::FileError> SyncManager::write_server_list(const std::string& path, const ServerDTO& answer) {
    auto bytes = body_of(answer);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A file that cannot be read counts as different and is written anew.
    if (auto current = engine::read_file(path); current && *current == text) return {};
    return engine::write_file_atomic(path, text);
}

// The result is the reverse of the usual: an empty optional means success, a text means failure.
// The data root is passed as the boundary, so a path whose parent resolves outside it is refused.
std::optional<std::string> SyncManager::remove_folder(const std::string& path) {
    auto removed = remove_tree(path, root_folder());
    if (removed) return std::nullopt;
    return removed.error().message;
}

// Success needs more than a readable archive: among the folders it installed must be the one named
// for the view asked for. An archive that unpacks well but holds only another view therefore
// returns false, and that view is not taken as arrived.
bool SyncManager::extract_zip_File(std::span<const std::byte> data, const std::string& outFolder,
                                   const std::string& view_id) {
    if (!m_extractor) {
        // The staging folder lies in the data folder, beside (never inside) the project folders;
        // what an interrupted run left there goes now.
        m_extractor = std::make_unique<ArchiveExtractor>(fs::path(root_folder()) / ".sync-staging", m_extract_limits);
        m_extractor->clear_staging();
    }
    auto installed = m_extractor->extract(data, outFolder);
    if (!installed) return false;
    const std::string folder = std::string(MetaDataManager::view_folder_prefix) + view_id;
    if (std::find(installed->begin(), installed->end(), folder) != installed->end()) return true;
    engine::log_line("ERROR:the archive holds no folder " + folder);
    return false;
}

// Covers everything the extractor has installed and not yet made durable, not a single view, so
// one failure means that none of them may be recorded. Without an extractor nothing was written
// and there is nothing to wait for. The time spent is counted whether or not it succeeds.
bool SyncManager::make_views_durable(SyncStream stream) {
    if (!m_extractor) return true;
    const auto start = std::chrono::steady_clock::now();
    auto durable = m_extractor->make_durable();
    m_durable_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (durable) return true;
    engine::log_line("ERROR:" + durable.error().message);
    note_failure(stream, "views not recorded: " + durable.error().message);
    return false;
}

bool SyncManager::is_usable_server_list(const ServerDTO& answer, const char* what) {
    // The error is checked before the body, since an answer can carry both and an error's body
    // must not replace the saved list.
    if (answer.Error() && !answer.Error()->empty()) {
        engine::log_line(std::string(what) + " kept: the server answered " + *answer.Error());
        return false;
    }
    if (!is_metadata_document(body_of(answer))) {
        engine::log_line(std::string(what) + " kept: the answer is not a project list");
        return false;
    }
    return true;
}

// The signal fires whenever the request has ended, with or without a body, so whoever waits on it
// must look into the answer to tell success from failure.
engine::Task SyncManager::fetch(Method method, std::string url, std::shared_ptr<ServerDTO> answer, engine::Signal done) {
    co_await request(method, std::move(url), OrderedMap {}, std::move(answer));
    done->fire();
}

engine::Task SyncManager::request(Method method, std::string url, OrderedMap form, std::shared_ptr<ServerDTO> answer) {
    // The callback holds its own share of the answer, so the object it writes to exists for as
    // long as the callback does, even if the waiting task has been dropped.
    ResponseCallback keep = [answer](ServerDTO dto) { *answer = std::move(dto); };
    if (m_observer) m_observer->on_request(url);
    switch (method) {
    case Method::get: co_await server_request->download_from_server(std::move(url), std::move(keep)); break;
    case Method::get_with_session:
        co_await server_request->download_from_server_authenticated(std::move(url), std::move(keep));
        break;
    case Method::post: co_await server_request->post_server(std::move(url), std::move(form), std::move(keep)); break;
    case Method::post_with_session:
        co_await server_request->post_server_authenticated(std::move(url), std::move(form), std::move(keep));
        break;
    }
}

// ---- Planning -----------------------------------------------------------------------------------

void SyncManager::plan_views(MetaDataNode& node, const std::string& url_base, folder_type folder,
                             bool only_marked_new) {
    // The id is dereferenced unchecked: callers must have passed the node through has_safe_id
    // first. It also becomes the last part of the target path, which is why an unsafe one may not
    // get this far.
    const std::string& project_id = *node.get_project_id();
    const std::string path = meta_data_manager->get_folder_path_with_project_prefix(folder) + project_id;
    for (meta_data_view& view : node.get_views()) {
        if (only_marked_new && !view.is_new_view) continue;
        if (!view.valid()) continue;
        if (!is_safe_path_component(*view.view_id)) {
            engine::log_line("Skipping view with an unsafe id in project " + project_id);
            // Clearing the mark keeps planned_views in step with the URL list. With three views of
            // which the middle one has an unsafe id, two URLs are added and the planned indexes
            // are 0 and 2, so URL 1 belongs to view 2.
            view.is_new_view = false;
            continue;
        }
        // The mark, the URL and the path go together: entry j of both lists belongs to the j-th
        // marked view. The path is the project folder and is the same for each view, since the
        // archive brings the view's own folder.
        view.set_new();
        node.add_url(url_base + engine::url_escape(project_id) + "/" + engine::url_escape(*view.view_id));
        node.add_path(path);
    }
}

namespace {

bool has_safe_id(const MetaDataNode& node) {
    if (node.get_project_id() && is_safe_path_component(*node.get_project_id())) return true;
    engine::log_line("Skipping project with an unsafe id: " + label_of(node));
    return false;
}

// Marks the server node's views that the device node lacks (same id and name).
bool mark_new_views(MetaDataNode& server_node, const MetaDataNode& device_node) {
    bool any = false;
    for (meta_data_view& view : server_node.get_views()) {
        const auto& known = device_node.get_views();
        if (!view.valid() || std::find(known.begin(), known.end(), view) != known.end()) continue;
        view.set_new();
        any = true;
    }
    return any;
}

} // namespace

void SyncManager::plan_new_projects(std::vector<MetaDataNode> nodes, const std::string& url_base, folder_type folder,
                                    std::vector<MetaDataNode>& list) {
    for (MetaDataNode& node : nodes) {
        if (!has_safe_id(node)) continue;
        plan_views(node, url_base, folder, false);
        // This flag later decides how the project is recorded: as a new entry, or as an addition
        // to an existing one.
        node.set_is_new_node(true);
        if (node.check_valid()) list.push_back(std::move(node));
    }
}

void SyncManager::plan_projects_with_new_views(file_type server_file, file_type device_file, const std::string& url_base,
                                               folder_type folder, std::vector<MetaDataNode>& list) {
    auto server = meta_data_manager->load_xml_data(server_file);
    auto device = meta_data_manager->load_xml_data(device_file);
    // Both lists are needed for a comparison; if either cannot be loaded, no project is extended
    // in this run.
    if (!server || !device) return;
    for (const MetaDataNode& device_node : *device) {
        // Each server node is copied, because marking, planning and moving it into the list would
        // otherwise change the loaded server list for the next device project.
        for (MetaDataNode server_node : *server) {
            if (!(server_node == device_node) || !has_safe_id(server_node)) continue;
            if (!mark_new_views(server_node, device_node)) continue;
            plan_views(server_node, url_base, folder, true);
            server_node.set_is_new_node(false);
            // Every new view may have been dropped for an unsafe id. Such a project has nothing to
            // fetch and is left out.
            std::vector<std::string> urls;
            server_node.get_urls(urls);
            if (!urls.empty()) list.push_back(std::move(server_node));
        }
    }
}

// ---- User stream ------------------------------------------------------------------------------

engine::Task SyncManager::sync_user_projects(Action doafter) {
    begin_stream(SyncStream::user);
    auto called = std::make_shared<bool>(false);
    Action note_called = [called] { *called = true; };
    co_await run_user_stream(std::move(note_called));
    end_stream(SyncStream::user);
    if (*called && doafter) doafter();
}

engine::Task SyncManager::run_user_stream(Action doafter) {
    engine::log_line("Syncing Projects....");
    if (!signed_in()) {
        note_failure(SyncStream::user, "not signed in");
        if (doafter) doafter();
        co_return;
    }
    Action nothing;
    // A failed list download is noted in the report but does not stop the run: the next step then
    // plans from the list file saved by an earlier sync.
    co_await download_meta_data(std::move(nothing));
    co_await download_files_from_server(std::move(doafter));
}

engine::Task SyncManager::download_meta_data(Action doAfter) {
    if (!signed_in()) co_return;
    auto answer = std::make_shared<ServerDTO>();
    std::string url = url_repo->get_download_meta_url();
    co_await request(Method::get_with_session, std::move(url), OrderedMap {}, answer);
    if (!has_bytes(*answer)) {
        engine::log_line("meta_datazero bytes downloaded");
        note_failure(SyncStream::user, "project list not downloaded: " + answer->error_or_empty());
    } else if (!is_usable_server_list(*answer, "meta.xml")) {
        note_failure(SyncStream::user, "project list not usable: " + answer->error_or_empty());
    } else {
        const std::string path = meta_data_manager->get_xml_file_path(file_type::users_server_project_meta).value_or("");
        engine::log_line("Path:" + path);
        auto written = write_server_list(path, *answer);
        if (!written) {
            engine::log_line("meta_data_download failed:" + written.error().message);
            note_failure(SyncStream::user, "meta.xml not written: " + written.error().message);
            if (doAfter) doAfter();
            co_return;
        }
        // Runs only after the new list has been written; each failure path above leaves the
        // store's user folder as it was.
        meta_data_manager->update_user_folder();
    }
    if (doAfter) doAfter();
}

engine::Task SyncManager::download_files_from_server(Action doafter) {
    // Checked again because the session can end while the list is being downloaded. This exit does
    // not call doafter.
    if (!signed_in()) {
        note_failure(SyncStream::user, "signed out during the sync");
        co_return;
    }
    std::vector<MetaDataNode> list;
    create_download_urls(list);
    // The file recorded into is the same one the planning compared against, so a view recorded
    // here is not planned again next time, and one that failed is.
    co_await download_nodes(SyncStream::user, std::move(list), file_type::users_application_project_meta,
                            Cookie::with_session);
    if (doafter) doafter();
}

// New projects come first and extended ones after them, which is also the order of fetching and
// recording.
void SyncManager::create_download_urls(std::vector<MetaDataNode>& list) {
    create_new_download_urls(list);
    get_download_urls_for_projects_with_new_views(list);
}

void SyncManager::create_new_download_urls(std::vector<MetaDataNode>& list) {
    plan_new_projects(meta_data_manager->get_new_projects_from_meta(), url_repo->get_view_url(), folder_type::user, list);
}

void SyncManager::get_download_urls_for_projects_with_new_views(std::vector<MetaDataNode>& list) {
    plan_projects_with_new_views(file_type::users_server_project_meta, file_type::users_application_project_meta,
                                 url_repo->get_view_url(), folder_type::user, list);
}

// ---- Downloading and recording ------------------------------------------------------------------

namespace {

// The views of a node that got a URL, in URL order.
std::vector<std::size_t> planned_views(const MetaDataNode& node) {
    std::vector<std::size_t> planned;
    const auto& views = node.get_views();
    for (std::size_t i = 0; i < views.size(); ++i)
        if (views[i].is_new_view) planned.push_back(i);
    return planned;
}

// What goes into the record: only the views that arrived. A new project's "ViewCount" is the
// server's less the views still missing, so that adding them later brings it to the server's.
MetaDataNode record_of(const MetaDataNode& node, const std::vector<std::size_t>& planned, const std::vector<bool>& arrived) {
    MetaDataNode record = node;
    auto& views = record.get_views();
    // A new project starts with no view kept and gains those that arrived; an existing project
    // keeps its full list, and only the marks tell which views are new.
    std::vector<bool> keep(views.size(), !node.get_is_new_node());
    int missing = 0;
    for (std::size_t j = 0; j < planned.size(); ++j) {
        if (arrived[j]) {
            keep[planned[j]] = true;
            continue;
        }
        // Without its mark, a view that did not arrive no longer looks new in the entry handed to
        // the store.
        views[planned[j]].is_new_view = false;
        ++missing;
    }
    if (!node.get_is_new_node()) return record;
    // Example: a new project lists 5 views with a count of 5; one has an unsafe id, so 4 are
    // planned, and 3 of those arrive. Missing is 1 + 1 = 2, three views are kept and the count
    // becomes 3.
    missing += static_cast<int>(views.size() - planned.size()); // views never planned (unsafe ids)
    std::vector<meta_data_view> kept;
    for (std::size_t i = 0; i < views.size(); ++i)
        if (keep[i]) kept.push_back(views[i]);
    views = std::move(kept);
    record.set_view_count(std::max(0, node.get_view_count() - missing));
    return record;
}

} // namespace

namespace {

// A project whose views are on their way to the disk (on a worker thread, while the next
// project downloads): recorded once they are there, in the order the projects came.
struct PendingRecord {
    // Filled only when `records` is true; otherwise the item waits in the queue just so that its
    // end is reported in order.
    MetaDataNode entry;
    bool records { false };
    std::string label;
    int arrived { 0 };
    int wanted { 0 };
    // One per view that arrived, started as soon as it was written; none: nothing to wait for.
    std::vector<std::future<std::expected<void, ExtractError>>> durable;

    bool ready() const {
        // A zero timeout asks without blocking the main thread. With no futures the answer is
        // true, so a project without views is ready at once.
        return std::all_of(durable.begin(), durable.end(),
                           [](const auto& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    }
};

} // namespace

engine::Task SyncManager::download_nodes(SyncStream stream, std::vector<MetaDataNode> list, file_type record,
                                         Cookie cookie) {
    // The whole plan is announced before the first request, so a listener knows the totals from
    // the start.
    if (m_observer)
        for (const MetaDataNode& node : list) m_observer->on_project_planned(stream, label_of(node), static_cast<int>(planned_views(node).size()));
    std::deque<PendingRecord> pending;
    // Records the projects at the front whose views are on the disk, and stops at the first that
    // is not there yet.
    auto record_ready = [&] {
        // Only the front is looked at: if the second project reaches the disk before the first, it
        // waits, and the record keeps the order of the list.
        while (!pending.empty() && pending.front().ready()) {
            PendingRecord done = std::move(pending.front());
            pending.pop_front();
            // Every future is collected, though only the first failure is logged. One view that
            // could not be made durable keeps the whole project out of the record, so the next
            // sync plans it again.
            for (auto& view : done.durable)
                if (auto durable = view.get(); !durable && done.records) {
                    // What is recorded must be on the disk first: else after a power cut a view
                    // could be recorded with empty faces, and never be fetched again.
                    engine::log_line("ERROR:" + durable.error().message);
                    note_failure(stream, "views not recorded: " + durable.error().message);
                    done.records = false;
                }
            if (done.records) {
                if (done.entry.get_is_new_node()) meta_data_manager->append_new_meta_data(done.entry, record);
                else meta_data_manager->append_meta_data_to_existing_project(done.entry, record);
                ++report(stream).projects_recorded;
            }
            if (m_observer) m_observer->on_project_done(stream, done.label, done.arrived, done.wanted, done.records);
        }
    };
    // Each archive is asked for while the one before it is written (once that one has come):
    // the network and the disk work side by side, and the requests go out in the same order.
    const Method method = cookie == Cookie::with_session ? Method::get_with_session : Method::get;
    // The lists of all projects are taken out up front, because the look-ahead crosses from the
    // last view of one project to the first of a later one.
    std::vector<std::vector<std::string>> all_urls(list.size()), all_paths(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].get_urls(all_urls[i]);
        list[i].get_paths(all_paths[i]);
    }
    struct Fetch {
        std::size_t node { 0 }, view { 0 };
        std::shared_ptr<ServerDTO> answer;
        engine::Signal done;
    };
    auto start_fetch = [&](std::size_t i, std::size_t j) {
        Fetch f { i, j, std::make_shared<ServerDTO>(), engine::make_signal() };
        // Started as a task of its own, owned by the manager, so the download proceeds while this
        // stream extracts or waits. The answer and the signal are shared with the returned Fetch.
        engine::Engine::current().tasks().start(this, fetch(method, all_urls[i][j], f.answer, f.done));
        return f;
    };
    // Finds the view that follows (i, j), skipping projects without URLs. With 2, 0 and 1 URLs,
    // (0, 0) leads to (0, 1), that to (2, 0), and after it there is nothing.
    auto after = [&](std::size_t i, std::size_t j) -> std::optional<std::pair<std::size_t, std::size_t>> {
        if (j + 1 < all_urls[i].size()) return std::pair { i, j + 1 };
        for (std::size_t k = i + 1; k < all_urls.size(); ++k)
            if (!all_urls[k].empty()) return std::pair { k, std::size_t { 0 } };
        return std::nullopt;
    };
    std::optional<Fetch> ahead;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const MetaDataNode& node = list[i];
        const std::vector<std::string>& urls = all_urls[i];
        const std::vector<std::string>& paths = all_paths[i];
        const std::vector<std::size_t> planned = planned_views(node);
        std::vector<bool> arrived(urls.size(), false);
        // Each view goes to the disk on a worker as soon as it is written (what it installed is
        // taken at once: the streams share the extractor).
        std::vector<std::future<std::expected<void, ExtractError>>> durable;
        bool given_up = false;
        for (std::size_t j = 0; j < urls.size(); ++j) {
            // Uses the fetch already under way when it is for this very view and empties the slot.
            // A new one is started for the first view of the run and for the first after a project
            // was given up, when nothing had been asked for ahead.
            Fetch current = ahead && ahead->node == i && ahead->view == j ? *std::exchange(ahead, std::nullopt) : start_fetch(i, j);
            co_await engine::wait_signal(current.done);
            const std::shared_ptr<ServerDTO>& answer = current.answer;
            // Each arrival is a chance to record earlier projects whose views have reached the
            // disk meanwhile. The record is changed here in the stream's task, not on the workers.
            record_ready();
            if (!has_bytes(*answer)) {
                // Given up for this run, unrecorded, so the next sync asks again.
                note_failure(stream, "no answer for " + urls[j] + (answer->Error() ? ": " + *answer->Error() : ""));
                // Counts this view and those of the project not yet asked for: with 5 URLs and no
                // answer at index 2, 3 views have failed.
                report(stream).views_failed += static_cast<int>(urls.size() - j);
                if (m_observer) m_observer->on_view_fetched(stream, label_of(node), 0, false);
                given_up = true;
                break;
            }
            // Has to come before the extraction, which runs to its end without suspending; started
            // later, the next download would not overlap with it.
            if (auto next = after(i, j)) ahead = start_fetch(next->first, next->second);
            const std::string view_id = j < planned.size() ? *node.get_views()[planned[j]].view_id : std::string();
            arrived[j] = extract_zip_File(body_of(*answer), paths[j], view_id);
            if (arrived[j])
                durable.push_back(std::async(std::launch::async, [installed = m_extractor->take_installed()] {
                    return ArchiveExtractor::make_durable(installed);
                }));
            engine::log_line("Extracting:" + paths[j]);
            if (arrived[j]) ++report(stream).views_fetched;
            else {
                ++report(stream).views_failed;
                note_failure(stream, "view archive not usable: " + urls[j]);
            }
            if (m_observer) m_observer->on_view_fetched(stream, label_of(node), body_size(*answer), arrived[j]);
        }
        PendingRecord next;
        next.arrived = static_cast<int>(std::count(arrived.begin(), arrived.end(), true));
        next.wanted = static_cast<int>(urls.size());
        next.label = label_of(node);
        // A partly arrived project is recorded, as with 2 of 3 archives usable, and one with no
        // views at all too. With 0 of 3 usable it is not, and neither is one given up for want of
        // an answer, even if earlier views arrived. Differing list lengths would pair views with
        // the wrong URLs, so they rule out recording as well.
        next.records = !given_up && planned.size() == urls.size() && (next.arrived > 0 || urls.empty());
        if (next.records) next.entry = record_of(node, planned, arrived);
        // Futures from std::async block in their destructor until the worker ends, so dropping the
        // queue early would wait for the flushes still running.
        next.durable = std::move(durable);
        pending.push_back(std::move(next));
        record_ready();
    }
    // What the downloads did not hide of the writing to disk: the time the stream waits here.
    const auto start = std::chrono::steady_clock::now();
    // Short timed waits: the worker has no way to wake the loop, and this wait is the tail end.
    while (!std::all_of(pending.begin(), pending.end(), [](const PendingRecord& p) { return p.ready(); }))
        co_await engine::wait_seconds(0.002);
    m_durable_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Every project left is ready now, so this call empties the queue.
    record_ready();
}

} // namespace app
