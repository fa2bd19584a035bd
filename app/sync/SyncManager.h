#pragma once
// The synchronisation engine: a plain service a screen creates on its authentication manager,
// store and request service, which it owns and which must outlive every task started here.
// Views land whole or not at all (ArchiveExtractor) and are recorded only once they stand.
//
// Index: construction | ISyncManager | settings and observer | user stream | sample stream |
//        shared stream | deletion | shared helpers

#include "app/net/IAuthenticationManager.h"
#include "app/net/IServerRequest.h"
#include "app/net/IURL_repo.h"
#include "app/store/IMetaDataManager.h"
#include "app/sync/ArchiveExtractor.h"
#include "app/sync/ISyncManager.h"
#include "app/sync/ISyncObserver.h"
#include "engine/platform/Files.h"

#include <array>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace app {

class MetaDataManager;
class ServerRequest;
class URL_repo_mock;
struct Secrets;

class SyncManager : public ISyncManager {
public:
    // ---- Construction ------------------------------------------------------------------------
    // Takes the endpoints from manager.get_url_repo().
    SyncManager(IAuthenticationManager& manager, IMetaDataManager& meta_manager, IServerRequest& server_manager);
    // Without sign-in: only the sample and shared streams can work (screens that have no account).
    SyncManager(IURL_repo& repo, IMetaDataManager& meta_manager, IServerRequest& server_manager);
    // Stand-alone: no authentication manager, its own request service, production endpoints,
    // a store on the current engine's data folder. No screen uses it.
    SyncManager();
    ~SyncManager() override;
    SyncManager(const SyncManager&) = delete;
    SyncManager& operator=(const SyncManager&) = delete;

    // ---- ISyncManager, in its order ------------------------------------------------------------
    void init_folders() override;
    engine::Task sync_samples(Action doafter) override;
    engine::Task get_shared_meta_data_and_download(std::string code, ShareCodeCallback doafter,
                                                   bool are_we_syncing) override;
    engine::Task sync_shared_views(Action doafter) override;
    void delete_shared_project(std::string project_id) override;
    engine::Task delete_project(std::string project_id, Action doafter) override;
    engine::Task sync_user_projects(Action doafter) override;
    IAuthenticationManager* get_authentication_manager() override { return auth_manager; }
    IMetaDataManager& get_meta_data_manager() override { return *meta_data_manager; }

    // ---- Settings and observer --------------------------------------------------------------
    // Limits for one view archive (default 1 GiB, 64 entries); set before the streams start.
    void set_extract_limits(ExtractLimits limits);
    // Told of progress and of every stream's end; may be null. Not owned.
    void set_observer(ISyncObserver* observer) { m_observer = observer; }
    // Time the streams waited for fetched views to reach the disk before recording them (what
    // the downloads did not hide), since construction.
    double durable_seconds() const { return m_durable_seconds; }

private:
    // ---- User stream ------------------------------------------------------------------------
    engine::Task run_user_stream(Action doafter);
    engine::Task download_meta_data(Action doAfter);
    engine::Task download_files_from_server(Action doafter);
    void create_download_urls(std::vector<MetaDataNode>& list);
    void create_new_download_urls(std::vector<MetaDataNode>& list);
    void get_download_urls_for_projects_with_new_views(std::vector<MetaDataNode>& list);

    // ---- Sample stream ----------------------------------------------------------------------
    engine::Task run_sample_stream(Action doafter);
    engine::Task download_sample_meta_data();
    void delete_deprecated_samples();
    void delete_sample_project(const std::string& project_id);
    void delete_sample_view(const std::string& project_id, const std::string& view_id);
    engine::Task download_samples_from_server(Action doafter);
    void create_sample_urls(std::vector<MetaDataNode>& list);
    void create_new_sample_download_urls(std::vector<MetaDataNode>& list);
    void get_urls_for_samples_with_new_views(std::vector<MetaDataNode>& list);

    // ---- Shared stream ----------------------------------------------------------------------
    engine::Task run_shared_stream(Action doafter);
    void init_shared_folders();
    static std::vector<std::string> parse_shared_json_data(const std::string& json);
    std::vector<std::string> filter_shared_views(const std::vector<std::string>& views, const std::string& code);
    engine::Task download_shared_views(std::string code, std::vector<std::string> views, std::string project_name);
    engine::Task unshare_project(std::string code);

    // ---- Helpers the streams share ------------------------------------------------------------
    enum class Cookie { without, with_session };
    enum class Method { get, get_with_session, post, post_with_session };
    // Sends one request and leaves its answer in `answer`. Callers hand named values to every
    // call they co_await: g++ 12 mishandles temporaries that live across a suspension.
    engine::Task request(Method method, std::string url, OrderedMap form, std::shared_ptr<ServerDTO> answer);
    // The same for an archive, run as a task of its own (owned by the manager): fires `done`.
    engine::Task fetch(Method method, std::string url, std::shared_ptr<ServerDTO> answer, engine::Signal done);
    // Plans the views of `node` that are new to the device into its URL and path lists.
    void plan_views(MetaDataNode& node, const std::string& url_base, folder_type folder, bool only_marked_new);
    // Projects the device lacks, each with all its views planned, in server order.
    void plan_new_projects(std::vector<MetaDataNode> nodes, const std::string& url_base, folder_type folder,
                           std::vector<MetaDataNode>& list);
    // Projects on the device whose server entry lists views the device lacks (same id and name).
    void plan_projects_with_new_views(file_type server_file, file_type device_file, const std::string& url_base,
                                      folder_type folder, std::vector<MetaDataNode>& list);
    // Downloads the planned archives of every node one after another and records what arrived.
    engine::Task download_nodes(SyncStream stream, std::vector<MetaDataNode> list, file_type record, Cookie cookie);
    // Writes one archive into `out_folder`; true when VIEW_<view_id> now stands there whole.
    bool extract_zip_File(std::span<const std::byte> data, const std::string& outFolder, const std::string& view_id);
    // Makes the views extracted since the last call survive a power cut; false (with the reason
    // noted for `stream`) when they cannot be, and then they must not be recorded.
    bool make_views_durable(SyncStream stream);
    // Whether an answer may replace a server list file (else one log line, and the old file stays).
    bool is_usable_server_list(const ServerDTO& answer, const char* what);
    // Replaces a server list file with the answer's bytes; a file that already holds them is
    // left as it is (no rewrite, no flush).
    static std::expected<void, engine::FileError> write_server_list(const std::string& path, const ServerDTO& answer);
    // Removes a project or view folder below the data folder; the error text on failure.
    std::optional<std::string> remove_folder(const std::string& path);
    const Secrets& secrets() const;
    std::string root_folder();
    StreamReport& report(SyncStream stream) { return m_reports[static_cast<std::size_t>(stream)]; }
    void note_failure(SyncStream stream, std::string reason);
    void begin_stream(SyncStream stream);
    void end_stream(SyncStream stream);
    bool signed_in() const;

    IAuthenticationManager* auth_manager { nullptr };
    IServerRequest* server_request { nullptr };
    IMetaDataManager* meta_data_manager { nullptr };
    IURL_repo* url_repo { nullptr };

    std::unique_ptr<ServerRequest> m_own_request;
    std::unique_ptr<URL_repo_mock> m_own_repo;
    std::unique_ptr<MetaDataManager> m_own_store;
    ExtractLimits m_extract_limits;
    std::unique_ptr<ArchiveExtractor> m_extractor; // made on first use, on the store's root
    ISyncObserver* m_observer { nullptr };
    std::array<StreamReport, 3> m_reports;
    double m_durable_seconds { 0.0 };
};

} // namespace app
