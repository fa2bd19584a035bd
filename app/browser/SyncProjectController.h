#pragma once
// The browser's synchronisation starter: when the screen starts it runs the sample and shared
// streams side by side and, for a user who signed in before, the token sign-in followed by the
// user stream; each finished stream makes the browser show what arrived. It also carries out
// the delete dialog's deletions. While streams run, its status line shows busy dots and the
// views done of those planned; a stream that failed leaves one localised line naming its
// category. Signing out stops the user stream before it records anything more.

#include "app/net/AuthenticationManager.h"
#include "app/net/ServerRequest.h"
#include "app/shell/Lang.h"
#include "app/store/MetaDataManager.h"
#include "app/sync/ISyncObserver.h"
#include "app/sync/SyncManager.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace engine::ui {
class Text;
}

namespace app {

class MainGUI;

// The status line's text: "" when nothing runs and nothing failed.
struct SyncStatusTexts {
    std::string arriving;      // "Getting projects"
    std::string views_done;    // "{0} of {1} views"
    std::string failed;        // "Could not update: {0}"
    std::string samples, user, shared;  // the categories' names
};
std::string sync_status_line(const SyncStatusTexts& texts, bool running, int views_done, int views_planned,
                             const std::vector<SyncStream>& failed);

class SyncProjectController : public engine::Component, public ISyncObserver {
public:
    // ---- Scene objects (set by the scene) -------------------------------------------------
    engine::Weak<engine::GameObject> mainGUI;
    engine::Weak<engine::GameObject> url_repo;
    engine::Weak<engine::GameObject> initial_folder_controller;
    engine::Weak<engine::GameObject> status_line;  // texts in its child "Text", busy dots in "Busy"

    void after_authentication();
    void update_projects();
    void update_gui();
    void delete_project(const project_folder& folder);
    // Stops the token sign-in and the user stream (sign-out).
    void stop_user_stream();

    bool is_running(SyncStream stream) const { return m_running.contains(stream); }
    ISyncManager* get_sync_manager() const { return sync_manager.get(); }

    // ---- ISyncObserver ----------------------------------------------------------------------
    void on_project_planned(SyncStream, const std::string&, int views) override;
    void on_view_fetched(SyncStream, const std::string&, std::uint64_t, bool arrived) override;
    void on_stream_end(SyncStream stream, const StreamReport& report) override;

protected:
    void start() override;
    void on_destroy() override;

private:
    MainGUI* browser() const;
    engine::Task user_chain();
    void show_status();

    std::unique_ptr<AuthenticationManager> auth_manager;
    std::unique_ptr<MetaDataManager> meta_data_manager;
    std::unique_ptr<ServerRequest> server_request_manager;
    std::unique_ptr<SyncManager> sync_manager;  // last: goes first, before what it uses
    std::set<SyncStream> m_running;
    std::vector<SyncStream> m_failed;
    int m_views_planned { 0 };
    int m_views_done { 0 };
    std::optional<SyncStatusTexts> m_texts;
    // The user chain's tasks run under this key, so that sign-out can stop them alone.
    struct UserStreamKey {
        char unused { 0 };
    };
    std::unique_ptr<UserStreamKey> m_user_key { std::make_unique<UserStreamKey>() };
};

} // namespace app
