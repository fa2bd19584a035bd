// A sync killed with SIGKILL at any moment leaves no half view, every metadata file readable,
// and the next sync completes the set. The sync runs in a forked child that is killed either
// at the n-th server answer (every answer in turn) or after a delay spread over a whole run.

#include "tests/sync/SyncWorld.h"
#include "tests/sync/TreeSnapshot.h"
#include "tests/sync/ZipBuilder.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::P;

// Kills a syncing process at many points and checks what it leaves on disk. For each kill a fresh
// root is seeded by prepare_device, run_child syncs on it in a forked process against a fake
// server, and the parent then opens the same root with a new SyncWorld. expect_consistent judges
// the interrupted state, and expect_complete_after_next_sync runs one undisturbed sync and
// compares the result with the full set. The two tests differ only in how the moment of the kill
// is chosen.
constexpr std::size_t face_size = 96 * 1024; // large enough that writing a view takes a while

const std::vector<P> user_projects { { "1", "Lake", 3, { { "1", "a" }, { "2", "b" }, { "3", "c" } } },
                                     { "2", "Hill", 3, { { "4", "d" }, { "5", "e" }, { "6", "f" } } } };
const std::vector<P> samples { { "17", "Tower", 2, { { "7", "g" }, { "8", "h" } } },
                               { "18", "Hall", 2, { { "9", "i" }, { "10", "j" } } } };
// The view names are "null" because the lookup answer lists only view ids and the project name.
// View 11 is already on the device, so a sync has just 12 and 13 left to fetch.
const P shared_before { "AB12CD", "Lake House", 1, { { "11", "null" } } };
const P shared_after { "AB12CD", "Lake House", 3, { { "11", "null" }, { "12", "null" }, { "13", "null" } } };

// The tag "k" and face_size must match those in broken_views and prepare_device, which build the
// same face content; otherwise whole views would be reported as broken.
std::string archive(const std::string& view) { return testing::build_zip(testing::view_items(view, "k", false, face_size)); }

void serve(testing::FakeServer& server) {
    server.answers["https://srv/download_meta"] = testing::answer_ok(testing::metadata_xml(7, user_projects));
    server.answers["https://srv/sample_meta"] = testing::answer_ok(testing::metadata_xml(-1, samples));
    for (const P& p : user_projects)
        for (const auto& [view, name] : p.views) server.answers["https://srv/floor_plan/" + p.id + "/" + view] = testing::answer_ok(archive(view));
    for (const P& p : samples)
        for (const auto& [view, name] : p.views) server.answers["https://srv/sample/" + p.id + "/" + view] = testing::answer_ok(archive(view));
    // The last element is the project's name and those before it are view ids. View 11 gets no
    // archive below, since the device already holds it.
    server.answers["https://srv/share_code|code=AB12CD"] = testing::answer_ok("[\"11\",\"12\",\"13\",\"Lake House\"]");
    for (const std::string view : { "12", "13" })
        server.answers["https://srv/share_download_view|code=AB12CD|view_id=" + view] = testing::answer_ok(archive(view));
}

// The device before the first sync: one shared project with one of its views.
void prepare_device(const fs::path& root) {
    testing::SyncWorld w(root);
    w.sync.init_folders();
    // Recorded and then filled with full-size faces, because broken_views compares every face
    // under shared byte for byte, including those that were there before the sync.
    w.put_on_device(file_type::shared_with, root / "shared" / "AB12CD", shared_before);
    for (int f = 0; f < 6; ++f)
        testing::write_text(root / "shared" / "AB12CD" / "VIEW_11" / ("face" + std::to_string(f) + ".jpg"),
                            testing::face_content("11", f, "k", face_size));
}

// The three streams together, as the browser starts them.
void sync_everything(testing::SyncWorld& w) {
    w.env.engine().tasks().start(&w, w.sync.sync_samples({}));
    w.env.engine().tasks().start(&w, w.sync.sync_shared_views({}));
    w.run(w.sync.sync_user_projects({}));
}

// Forks a child that syncs on root; kills it at answer `kill_at` (0: never) or after `delay`.
void run_child(const fs::path& root, int kill_at, std::optional<std::chrono::microseconds> delay) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        {
            // The inner scope destroys the world before _exit, which runs no destructors and keeps
            // the child from carrying on with the parent's remaining tests.
            testing::SyncWorld w(root);
            serve(w.server);
            int answered = 0;
            w.server.on_answer = [&](const testing::RecordedRequest&) {
                // The count is 1 at the first answer, so kill_at 0 never matches. SIGKILL cannot
                // be caught, so no destructor or buffer flush tidies up after it.
                if (++answered == kill_at) ::raise(SIGKILL);
            };
            sync_everything(w);
        }
        ::_exit(0);
    }
    if (delay) {
        // If the child has already finished, it stays a zombie until waitpid, so the signal still
        // goes to this pid and has no effect.
        std::this_thread::sleep_for(*delay);
        ::kill(pid, SIGKILL);
    }
    // Waiting here ensures the child has stopped writing before the parent inspects root.
    int status = 0;
    ::waitpid(pid, &status, 0);
}

std::vector<std::string> broken_views(const fs::path& category) {
    std::vector<std::string> broken;
    // With the error code overload a missing category gives an empty range instead of throwing, so
    // a folder the sync had not yet made counts as having no broken views.
    std::error_code ec;
    for (const auto& project : fs::directory_iterator(category, ec)) {
        // Metadata files such as app_data.xml lie beside the project folders and are passed over.
        if (!project.is_directory()) continue;
        for (const auto& view : fs::directory_iterator(project.path())) {
            // Drops the five characters of "VIEW_", so VIEW_12 gives 12, the id from which the
            // expected faces are built.
            const std::string id = view.path().filename().string().substr(5);
            // Exactly six entries are required, so a leftover seventh file makes a view broken
            // just as a missing face does. The contents are read only when the count is right.
            std::size_t files = std::distance(fs::directory_iterator(view.path()), fs::directory_iterator());
            bool whole = files == 6;
            for (int f = 0; whole && f < 6; ++f)
                whole = testing::read_text(view.path() / ("face" + std::to_string(f) + ".jpg")) ==
                        testing::face_content(id, f, "k", face_size);
            if (!whole) broken.push_back(view.path().string());
        }
    }
    return broken;
}

void expect_consistent(testing::SyncWorld& w) {
    const fs::path root = w.root();
    for (const fs::path& xml : { root / "meta.xml", root / "samples.xml", root / "user_7" / "app_data.xml",
                                 root / "samples" / "samples_app.xml", root / "shared" / "shared_with.xml" }) {
        // A kill may come before a file is first written, so absence is accepted; a file that
        // exists must parse and have the expected root element.
        if (!fs::exists(xml)) continue;
        pugi::xml_document document;
        EXPECT_TRUE(document.load_file(xml.c_str()) && document.child("Quorvel")) << xml << " does not parse";
    }
    for (const fs::path& category : { root / "user_7", root / "samples", root / "shared" })
        EXPECT_EQ(broken_views(category), std::vector<std::string> {}) << "half views in " << category;
    // Every recorded view stands whole on disk.
    auto check_record = [&](file_type type, const fs::path& category, const std::string& prefix) {
        // An absent record counts as empty. The check runs one way only: a whole view not yet
        // recorded is allowed, a recorded view without its folder is not. Looking for face5.jpg is
        // enough because broken_views has already compared the rest.
        for (const P& p : w.record(type).value_or(std::vector<P> {}))
            for (const auto& [view, name] : p.views)
                EXPECT_TRUE(fs::exists(category / (prefix + p.id) / ("VIEW_" + view) / "face5.jpg")) << p.id << "/" << view;
    };
    check_record(file_type::users_application_project_meta, root / "user_7", "project_");
    check_record(file_type::application_sample, root / "samples", "project_");
    check_record(file_type::shared_with, root / "shared", "");
}

void expect_complete_after_next_sync(const fs::path& root) {
    testing::SyncWorld w(root);
    serve(w.server);
    sync_everything(w);
    expect_consistent(w);
    EXPECT_EQ(w.record(file_type::users_application_project_meta), std::optional<std::vector<P>>(user_projects));
    EXPECT_EQ(w.record(file_type::application_sample), std::optional<std::vector<P>>(samples));
    EXPECT_EQ(w.record(file_type::shared_with), std::optional<std::vector<P>>(std::vector<P> { shared_after }));
    EXPECT_EQ(w.whole_views(root / "user_7", "project_"),
              (std::vector<std::string> { "1/1", "1/2", "1/3", "2/4", "2/5", "2/6" }));
    // The names are sorted as text, which puts 18/10 before 18/9.
    EXPECT_EQ(w.whole_views(root / "samples", "project_"), (std::vector<std::string> { "17/7", "17/8", "18/10", "18/9" }));
    EXPECT_EQ(w.whole_views(root / "shared", ""), (std::vector<std::string> { "AB12CD/11", "AB12CD/12", "AB12CD/13" }));
    EXPECT_TRUE(testing::snapshot(root / ".sync-staging").size() <= 2) << "staging holds no files";
}

TEST(KillAnywhere, AtEveryServerAnswer) {
    // The sum is 15 and has to follow what serve offers: too small and the last answers are never
    // tried, too large and the extra rounds run without a kill.
    constexpr int answers = 1 + 6 + 1 + 4 + 1 + 2; // user list and views, sample list and views, lookup and views
    for (int kill_at = 1; kill_at <= answers; ++kill_at) {
        SCOPED_TRACE("killed at answer " + std::to_string(kill_at));
        fs::path root = engine::testing::make_temp_dir("ombrelux-kill");
        prepare_device(root);
        run_child(root, kill_at, std::nullopt);
        {
            // This world is closed before the next sync opens its own on the same root.
            testing::SyncWorld w(root);
            expect_consistent(w);
        }
        expect_complete_after_next_sync(root);
        fs::remove_all(root);
    }
}

TEST(KillAnywhere, AtMomentsSpreadOverAWholeRun) {
    // How long one whole run takes here, so that the kills fall all over it.
    fs::path probe = engine::testing::make_temp_dir("ombrelux-kill");
    prepare_device(probe);
    auto start = std::chrono::steady_clock::now();
    // Kill number 0 and no delay let the child run to its end. The measured time includes the fork
    // and the set-up of the world, as the delays below do.
    run_child(probe, 0, std::nullopt);
    auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    fs::remove_all(probe);
    constexpr int moments = 24;
    for (int k = 0; k < moments; ++k) {
        // Multiplying first keeps the precision of the integer division. A run of 2400 us gives
        // delays of 0, 100, 200 and so on up to 2300, so the full length is never reached.
        auto delay = whole * k / moments;
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us of " + std::to_string(whole.count()));
        fs::path root = engine::testing::make_temp_dir("ombrelux-kill");
        prepare_device(root);
        run_child(root, 0, delay);
        {
            testing::SyncWorld w(root);
            expect_consistent(w);
        }
        expect_complete_after_next_sync(root);
        fs::remove_all(root);
    }
}

} // namespace
} // namespace app
