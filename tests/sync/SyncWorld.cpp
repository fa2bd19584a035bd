/*
 * Gives sync tests a store and secrets on one data root, and turns small tables of P into what the
 * code under test reads: a server list as XML, or a device record with its face files. Run steps
 * the engine frame by frame while a task is live. Record and whole_views then read metadata and
 * folders back separately, so a test can check one against the other.
 */
#include "tests/sync/SyncWorld.h"

#include "tests/sync/TreeSnapshot.h"
#include "tests/sync/ZipBuilder.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <thread>

namespace app::testing {

namespace fs = std::filesystem;

// GoogleTest finds this by argument-dependent lookup, so it must stay in P's namespace. Id 7, name
// A, count 1 and view v named Hall print as {7 'A' count 1 views v:Hall}.
void PrintTo(const P& p, std::ostream* out) {
    *out << "{" << p.id << " '" << p.name << "' count " << p.count << " views";
    for (const auto& [id, name] : p.views) *out << " " << id << ":" << name;
    *out << "}";
}

// Text goes in unescaped, so names and ids must hold no XML markup. ViewCount comes from the count
// field, not from the number of views, so a table can make the two differ.
std::string metadata_xml(int user_id, const std::vector<P>& projects) {
    std::string xml = "<?xml version=\"1.0\"?>\n<Quorvel>";
    if (user_id >= 0) xml += "<UserID>" + std::to_string(user_id) + "</UserID>";
    xml += "<ProjectCount>" + std::to_string(projects.size()) + "</ProjectCount>";
    for (const P& p : projects) {
        xml += "<Project><ProjectName>" + p.name + "</ProjectName><ProjectID>" + p.id + "</ProjectID><ViewCount>" +
               std::to_string(p.count) + "</ViewCount>";
        for (const auto& [id, name] : p.views) xml += "<View><ViewName>" + name + "</ViewName><ViewID>" + id + "</ViewID></View>";
        xml += "</Project>";
    }
    return xml + "</Quorvel>\n";
}

// A world on a given root makes no temp folder of its own (a killed child would leave it behind).
SyncWorld::SyncWorld(fs::path root)
    : env(root.empty()), m_root(root.empty() ? env.data_dir() : std::move(root)), store(m_root.string()) {
    // The initialisers above rely on declaration order: env first, because m_root may ask it for
    // the data folder, then store, which reads m_root.
    auto config = std::make_shared<AppConfig>();
    config->secrets.code_lookup = "lookup-secret";
    config->secrets.view_archive = "archive-secret";
    config->secrets.share_exists = "exists-secret";
    config->secrets.delete_project = "delete-secret";
    env.engine().set_service<AppConfig>(config);
}

// A task cut off by the frame limit is still live here; it is cancelled before the members are
// destroyed.
SyncWorld::~SyncWorld() { env.engine().tasks().cancel_owner(this); }

void SyncWorld::run(engine::Task task, int max_frames) {
    env.engine().tasks().start(this, std::move(task));
    // Views reach the disk on a worker thread, in real time: past the first frames each frame
    // also lets a little real time pass (2000 frames: up to a second).
    for (int i = 0; i < max_frames && env.engine().tasks().live_count(this) > 0; ++i) {
        if (i > 20) std::this_thread::sleep_for(std::chrono::microseconds(500));
        env.frames(1, 0.02);
    }
}

std::optional<std::vector<P>> SyncWorld::record(file_type type) {
    auto nodes = store.load_xml_data(type);
    // Absent means unreadable; a readable record without projects gives an empty list.
    if (!nodes) return std::nullopt;
    std::vector<P> list;
    for (const MetaDataNode& node : *nodes) {
        P p { node.get_project_id().value_or(""), node.get_project_name().value_or(""), node.get_view_count(), {} };
        for (const meta_data_view& v : node.get_views()) p.views.emplace_back(v.view_id.value_or(""), v.view_name.value_or(""));
        list.push_back(std::move(p));
    }
    return list;
}

std::vector<std::string> SyncWorld::whole_views(const fs::path& category, const std::string& prefix) const {
    std::vector<std::string> views;
    std::error_code ec;
    // With the error code, a missing category gives no entries instead of throwing.
    for (const auto& project : fs::directory_iterator(category, ec)) {
        std::string name = project.path().filename().string();
        if (!project.is_directory() || !name.starts_with(prefix)) continue;
        for (const auto& view : fs::directory_iterator(project.path())) {
            int faces = 0;
            for (int f = 0; f < 6; ++f) faces += fs::exists(view.path() / ("face" + std::to_string(f) + ".jpg"));
            // Drops the prefix and the five characters of "VIEW_": with prefix "P_", P_12/VIEW_7
            // becomes 12/7.
            if (faces == 6) views.push_back(name.substr(prefix.size()) + "/" + view.path().filename().string().substr(5));
        }
    }
    std::sort(views.begin(), views.end());
    return views;
}

void SyncWorld::put_on_device(file_type type, const fs::path& project_folder, const P& project) {
    MetaDataNode node;
    node.set_project_id(project.id);
    node.set_project_name(project.name);
    node.set_view_count(project.count);
    for (const auto& [id, name] : project.views) {
        meta_data_view view;
        view.view_id = id;
        view.view_name = name;
        node.add_view(view);
        for (int f = 0; f < 6; ++f)
            write_text(project_folder / ("VIEW_" + id) / ("face" + std::to_string(f) + ".jpg"), face_content(id, f, "old"));
    }
    store.init_app_meta_data(type);
    store.append_new_meta_data(node, type);
}

} // namespace app::testing
