#pragma once
// A device and a fake server for stream tests: a headless engine on a temp data folder, the real
// store on it, the fake request service and sign-in, and a SyncManager on all three. Server lists
// and device records are written from small tables; the archives are real ZIPs.

#include "app/config/AppConfig.h"
#include "app/store/MetaDataManager.h"
#include "app/sync/SyncManager.h"
#include "engine/core/testing.h"
#include "tests/sync/FakeServer.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace app::testing {

// One project of a list or record: id, name, "ViewCount", views as (id, name).
struct P {
    std::string id;
    std::string name;
    int count { 0 };
    std::vector<std::pair<std::string, std::string>> views;
    bool operator==(const P&) const = default;
};
void PrintTo(const P& p, std::ostream* out);

// A metadata document: "Quorvel", "UserID" when user_id >= 0, "ProjectCount", the projects.
std::string metadata_xml(int user_id, const std::vector<P>& projects);

class SyncWorld {
public:
    // On a temp data folder, or on `root` when given (which then outlives the world).
    explicit SyncWorld(std::filesystem::path root = {});
    ~SyncWorld();

    // Runs the task on the world's owner until it has finished (or frames run out).
    void run(engine::Task task, int max_frames = 2000);

    std::filesystem::path root() const { return m_root; }
    // The record of a category, as the store reads it; absent when unreadable.
    std::optional<std::vector<P>> record(file_type type);
    // The view folders "P/V" of a category folder that hold six faces, sorted.
    std::vector<std::string> whole_views(const std::filesystem::path& category, const std::string& prefix) const;
    // Puts a recorded project on the device: its entry in the app file and whole view folders.
    void put_on_device(file_type type, const std::filesystem::path& project_folder, const P& project);

    engine::testing::TestEngine env;
private:
    std::filesystem::path m_root;
public:
    URL_repo_mock repo { test_endpoints() };
    FakeServer server;
    FakeAuth auth { repo };
    MetaDataManager store;
    SyncManager sync { auth, store, server };
};

} // namespace app::testing
