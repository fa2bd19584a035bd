#pragma once
// The synchronisation engine as screens see it: the three streams that bring projects onto the
// device (samples, shared by code, the user's own) and the deletion of projects. Each stream is a
// task the caller starts on one of its components; SyncManager implements it.

#include "app/net/IAuthenticationManager.h"
#include "app/store/IMetaDataManager.h"
#include "app/sync/errors_for_share_with_code.h"
#include "engine/core/Task.h"

#include <functional>
#include <string>

namespace app {

using ShareCodeCallback = std::function<void(errors_for_share_with_code)>;

class ISyncManager {
public:
    virtual ~ISyncManager() = default;

    // Makes sure "shared_with.xml" exists. Call right after construction.
    virtual void init_folders() = 0;
    // Mirrors the featured samples: prunes withdrawn ones, fetches new ones; no sign-in needed.
    virtual engine::Task sync_samples(Action doafter) = 0;
    // Looks a share code up and fetches the project's missing views; `are_we_syncing` when the
    // code is already recorded (then a withdrawn share is removed).
    virtual engine::Task get_shared_meta_data_and_download(std::string code, ShareCodeCallback doafter,
                                                           bool are_we_syncing) = 0;
    // Re-syncs every recorded share code, one after the other.
    virtual engine::Task sync_shared_views(Action doafter) = 0;
    // Removes a shared project (its code) from the device; the server is not asked.
    virtual void delete_shared_project(std::string project_id) = 0;
    // Deletes an own project on the device, then asks the server to delete it too.
    virtual engine::Task delete_project(std::string project_id, Action doafter) = 0;
    // Fetches the signed-in user's projects and views that the device lacks.
    virtual engine::Task sync_user_projects(Action doafter) = 0;
    // The collaborators given at construction (the authentication manager may be absent).
    virtual IAuthenticationManager* get_authentication_manager() = 0;
    virtual IMetaDataManager& get_meta_data_manager() = 0;
};

} // namespace app
