// The app's headless commands against the seeded reference server, as a user runs them:
// sign in, sync, fetch by code, delete, list, sign out; then the folder tree and the XML files.

#include "tests/e2e/Processes.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Two random numbers go into the name, so tests running side by side do not share a folder. The
// folder is created here, and removing it is the caller's job.
fs::path temp_dir(const std::string& tag) {
    std::random_device rd;
    fs::path dir = fs::temp_directory_path() / (tag + "-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir);
    return dir;
}

// A file that cannot be opened reads as an empty string, the same as an empty file, so a caller
// that cares about the difference has to test for existence as well.
std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// id → number of "View" entries, from an app metadata file (which must parse).
std::map<std::string, int> recorded(const fs::path& xml) {
    pugi::xml_document document;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void. After a parse failure the test is marked failed and the caller goes on with
    // whatever the document holds.
    EXPECT_TRUE(document.load_file(xml.c_str())) << xml;
    std::map<std::string, int> projects;
    // pugixml answers a missing root with a null node whose children are an empty range, so a file
    // without "Quorvel" gives an empty map instead of a crash.
    for (pugi::xml_node p : document.child("Quorvel").children("Project")) {
        int views = 0;
        for (pugi::xml_node v = p.child("View"); v; v = v.next_sibling("View")) ++views;
        // The map is keyed by id, so two "Project" entries with one id collapse into the later
        // one. Tests that compare size() therefore count distinct ids.
        projects[p.child_value("ProjectID")] = views;
    }
    return projects;
}

// project folder name → number of whole views (six faces of one extension, nothing else).
std::map<std::string, int> whole_views(const fs::path& category) {
    std::map<std::string, int> projects;
    for (const auto& project : fs::directory_iterator(category)) {
        // The metadata XML lies beside the project folders and is passed over here. Inside a
        // project, by contrast, each entry is opened as a view folder, so a stray plain file there
        // makes directory_iterator throw and the test fail.
        if (!project.is_directory()) continue;
        int views = 0;
        for (const auto& view : fs::directory_iterator(project.path())) {
            std::set<std::string> names;
            for (const auto& face : fs::directory_iterator(view.path())) names.insert(face.path().filename().string());
            // The extension of the alphabetically first name sets what the other five must have.
            // With face0.jpg to face4.jpg and face5.png, the wanted set holds face5.jpg and the
            // view does not count. An empty folder gives an empty extension and does not count
            // either.
            const std::string ext = names.empty() ? "" : fs::path(*names.begin()).extension().string();
            std::set<std::string> wanted;
            for (int f = 0; f < 6; ++f) wanted.insert("face" + std::to_string(f) + ext);
            views += (names == wanted && (ext == ".jpg" || ext == ".png"));
        }
        // A project without a single whole view still gets its entry, with 0, so comparing this
        // map with the recorded one shows a broken download as a differing count and not as a
        // missing folder.
        projects[project.path().filename().string()] = views;
    }
    return projects;
}

// Every file below a folder with its modification time: what a sync that changes nothing keeps.
std::map<std::string, fs::file_time_type> stamps(const fs::path& root) {
    // Comparing two of these maps shows files added, removed or rewritten, since a rewrite moves
    // the modification time even when the content is the same. Folders themselves are left out.
    std::map<std::string, fs::file_time_type> all;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) all[entry.path().string()] = entry.last_write_time();
    return all;
}

// Gives each test its own seeded server and a device folder that does not exist yet, so no sign-in
// or download carries over from one test to the next. The tests drive the app through app() and
// login(), then judge it by exit status, printed text and the files left in the device folder.
class SyncCommands : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = temp_dir("ombrelux-e2e");
        std::string problem;
        auto started = e2e::ReferenceServer::start(OMBRELUX_SERVER_BINARY, m_dir / "server", true, &problem);
        ASSERT_TRUE(started) << problem;
        // The server is move-constructed into the optional because its move assignment is deleted;
        // assigning to m_server would not compile.
        m_server.emplace(std::move(*started));
        m_config = m_server->write_app_config(m_dir / "app.toml");
        m_device = m_dir / "device";
    }
    void TearDown() override {
        // The server has its data folder under m_dir, so it is stopped before that tree is
        // removed. GoogleTest also calls TearDown after a fatal failure in SetUp, when m_server
        // may still be empty; reset() then does nothing.
        m_server.reset();
        fs::remove_all(m_dir);
    }

    // The shared options are appended after the caller's, which keeps the command name first. The
    // paths are read at the time of the call, so a test can point m_config at another file and
    // later commands follow it.
    e2e::Finished app(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.end(), { "--data-dir", m_device.string(), "--config", m_config.string(), "--deployment", "local" });
        return e2e::run(OMBRELUX_APP_BINARY, args, input);
    }
    e2e::Finished login() { return app({ "login", "--user", m_server->demo_user, "--password-stdin" }, m_server->demo_password + "\n"); }

    fs::path m_dir;
    std::optional<e2e::ReferenceServer> m_server;
    fs::path m_config;
    fs::path m_device;
};

// Checks the same projects from three sides: what the metadata records, what lies on disk, and
// what the downloaded server lists say. A second sync is then compared with the state the first
// one left.
TEST_F(SyncCommands, LoginAndSyncBringEveryDemoProjectAndASecondSyncDownloadsNothing) {
    auto signed_in = login();
    ASSERT_EQ(signed_in.status, 0) << signed_in.err;
    EXPECT_NE(read(m_device / "token.cookie"), "NULL");

    auto first = app({ "sync" });
    ASSERT_EQ(first.status, 0) << first.out << first.err;

    // Three samples and two own projects, every view whole and recorded once.
    const auto samples = recorded(m_device / "samples" / "samples_app.xml");
    EXPECT_EQ(samples.size(), 3u);
    // Recorded ids are turned into folder names, so id 7 becomes project_7. Comparing whole maps
    // catches a folder without a record, a record without a folder, and a view count that differs.
    std::map<std::string, int> sample_folders;
    for (const auto& [id, views] : samples) sample_folders["project_" + id] = views;
    EXPECT_EQ(whole_views(m_device / "samples"), sample_folders);

    // The rest of the user folder's name is not known to the test, so it is found by its prefix.
    // The assertion below stops the test before an empty path is used to build file names.
    fs::path user_folder;
    for (const auto& entry : fs::directory_iterator(m_device))
        if (entry.path().filename().string().starts_with("user_")) user_folder = entry.path();
    ASSERT_FALSE(user_folder.empty()) << "no user folder";
    const auto own = recorded(user_folder / "app_data.xml");
    EXPECT_EQ(own.size(), 2u);
    std::map<std::string, int> own_folders;
    for (const auto& [id, views] : own) own_folders["project_" + id] = views;
    EXPECT_EQ(whole_views(user_folder), own_folders);
    for (const auto& [id, views] : own) EXPECT_GT(views, 0) << id;

    // The server lists as downloaded parse, and the device has what they list.
    EXPECT_EQ(recorded(m_device / "meta.xml"), own);
    EXPECT_EQ(recorded(m_device / "samples.xml"), samples);

    auto listed = app({ "list" });
    ASSERT_EQ(listed.status, 0) << listed.err;
    for (const std::string name : { "Riverside Loft", "Garden Pavilion", "Harbour Gallery", "Mountain Chalet", "City Atrium" })
        EXPECT_NE(listed.out.find(name), std::string::npos) << name << " missing from:\n" << listed.out;
    EXPECT_NE(listed.out.find("Own projects (2)"), std::string::npos) << listed.out;

    // Taken between the two syncs. Just the samples folder and the user folder are compared, so
    // files directly in the device folder, such as meta.xml, may be rewritten by the second sync.
    const auto before = stamps(m_device / "samples");
    const auto before_own = stamps(user_folder);
    // The log is written beside the device folder, not in it, so it cannot disturb the comparison
    // of file times.
    auto second = app({ "sync", "--log", (m_dir / "second.log").string() });
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(read(m_dir / "second.log").find("Extracting Views"), std::string::npos) << "the second sync fetched archives";
    EXPECT_EQ(stamps(m_device / "samples"), before);
    EXPECT_EQ(stamps(user_folder), before_own);
}

// Runs without signing in at all: a code is enough to fetch a shared project.
TEST_F(SyncCommands, GetCodeFetchesTheSharedProjectOnce) {
    auto fetched = app({ "get-code", m_server->demo_code });
    ASSERT_EQ(fetched.status, 0) << fetched.err;
    const auto shared = recorded(m_device / "shared" / "shared_with.xml");
    // Fatal, because the lines below dereference begin(), which an empty map does not allow.
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared.begin()->first, m_server->demo_code);
    // A shared project's folder is named by the code alone, without the "project_" prefix that
    // samples and own projects have.
    EXPECT_EQ(whole_views(m_device / "shared"), (std::map<std::string, int> { { m_server->demo_code, shared.begin()->second } }));
    EXPECT_GT(shared.begin()->second, 0);

    // Asking again for a code already on the device is a success with status 0, while the unknown
    // code below gives status 1, is named in the error text and leaves the record at one project.
    auto again = app({ "get-code", m_server->demo_code });
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("nothing new"), std::string::npos) << again.out;

    auto unknown = app({ "get-code", "ZZZZZZ" });
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("ZZZZZZ"), std::string::npos) << unknown.err;
    EXPECT_EQ(recorded(m_device / "shared" / "shared_with.xml").size(), 1u);

    // Without a sign-in, sync re-syncs the code and skips the own projects.
    auto synced = app({ "sync" });
    EXPECT_EQ(synced.status, 0) << synced.err;
    EXPECT_NE(synced.out.find("own projects: skipped"), std::string::npos) << synced.out;
    EXPECT_EQ(recorded(m_device / "shared" / "shared_with.xml").size(), 1u);
}

TEST_F(SyncCommands, DeleteRemovesAnOwnProjectHereAndOnTheServer) {
    ASSERT_EQ(login().status, 0);
    ASSERT_EQ(app({ "sync" }).status, 0);
    fs::path user_folder;
    for (const auto& entry : fs::directory_iterator(m_device))
        if (entry.path().filename().string().starts_with("user_")) user_folder = entry.path();
    auto own = recorded(user_folder / "app_data.xml");
    ASSERT_FALSE(own.empty());
    // The map sorts ids as text, so this is the first in string order; which project it is does
    // not matter to the checks.
    const std::string id = own.begin()->first;

    auto deleted = app({ "delete", id });
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    // The folder and the metadata entry are checked separately, as either could be left behind
    // without the other.
    EXPECT_FALSE(fs::exists(user_folder / ("project_" + id)));
    EXPECT_EQ(recorded(user_folder / "app_data.xml").count(id), 0u);

    // The server has forgotten it too: the next sync does not bring it back.
    ASSERT_EQ(app({ "sync" }).status, 0);
    EXPECT_EQ(recorded(user_folder / "app_data.xml").count(id), 0u);
    EXPECT_FALSE(fs::exists(user_folder / ("project_" + id)));

    auto unknown = app({ "delete", "999999" });
    EXPECT_EQ(unknown.status, 1);
}

TEST_F(SyncCommands, WrongPasswordAndLogoutLeaveNoSignIn) {
    auto refused = app({ "login", "--user", m_server->demo_user, "--password-stdin" }, "not-the-password\n");
    EXPECT_EQ(refused.status, 1);
    // Both states count as signed out: no token file at all, or one holding the text NULL, which
    // is what logout leaves.
    EXPECT_TRUE(!fs::exists(m_device / "token.cookie") || read(m_device / "token.cookie") == "NULL") << "no token kept";
    EXPECT_NE(refused.err.find("wrong user name or password"), std::string::npos) << refused.err;

    // A real sign-in comes first, so that the NULL found after logout has replaced a token and is
    // not left over from the refused attempt.
    ASSERT_EQ(login().status, 0);
    auto out = app({ "logout" });
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(read(m_device / "token.cookie"), "NULL");
    auto deleted = app({ "delete", "1" });
    EXPECT_EQ(deleted.status, 1);
    EXPECT_NE(deleted.err.find("not signed in"), std::string::npos) << deleted.err;
}

// Over a slow link the app waits for the network in the kernel rather than spinning: its CPU
// time stays a small part of the time the sync takes (the benchmark holds the real figure).
TEST_F(SyncCommands, ASyncOverASlowLinkSleepsWhileItWaits) {
    // Being local to the test body, the relay is destroyed before TearDown stops the server it
    // leads to.
    e2e::SlowLink link(m_server->port(), std::chrono::milliseconds(20));
    ASSERT_NE(link.port(), 0);
    // Replacing m_config sends login() and app() through the relay from here on. The sign-in is
    // done before the clock starts, so only the sync is timed.
    m_config = m_server->write_app_config(m_dir / "slow.toml", link.port());
    ASSERT_EQ(login().status, 0);
    const auto start = std::chrono::steady_clock::now();
    auto synced = app({ "sync" });
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(synced.status, 0) << synced.err;
    std::printf("sync over a slow link: cpu %.3f s, wall %.3f s\n", synced.cpu_seconds, wall);
    // Guards the next check: were the sync too quick, the comparison would say little about
    // waiting. For a sync of 2 s, the limit below allows less than 1 s of processor time.
    EXPECT_GT(wall, 0.3) << "the link was not slow";
    EXPECT_LT(synced.cpu_seconds, 0.5 * wall) << "cpu " << synced.cpu_seconds << " s over " << wall << " s";
}

// A sign-in the server accepts but this device cannot keep (the token file's place is taken by
// a folder) is no success: the next command would not be signed in.
TEST_F(SyncCommands, ASignInThatCannotBeRememberedSaysSoAndFails) {
    // A folder at this path cannot be opened for writing as a file, which makes keeping the token
    // fail while the server's answer to the sign-in stays good.
    fs::create_directories(m_device / "token.cookie");
    auto signed_in = login();
    EXPECT_EQ(signed_in.status, 1) << signed_in.err;
    EXPECT_EQ(signed_in.out.find("signed in as"), std::string::npos) << signed_in.out;
    EXPECT_NE(signed_in.err.find("could not be remembered"), std::string::npos) << signed_in.err;
    auto sync = app({ "sync" });
    EXPECT_NE(sync.out.find("not signed in"), std::string::npos) << sync.out << sync.err;
}

// Needs no server, so it stands outside the fixture and passes neither --config nor --deployment
// of its own. Status 2 marks a command line the app rejects, apart from the status 1 of a request
// that was understood but failed.
TEST(SyncCommandUsage, BadUsageIsStatusTwoAndWritesNothing) {
    const fs::path dir = temp_dir("ombrelux-e2e-usage");
    const std::vector<std::vector<std::string>> cases {
        { "get-code" }, { "get-code", "A", "B" }, { "delete" }, { "login" }, { "sync", "extra" }, { "list", "--user", "x" },
        { "login", "--user", "demo" }, // no terminal and no --password-stdin
        { "list", "--config", dir.string() }, // a folder is no configuration file
    };
    for (const auto& args : cases) {
        std::vector<std::string> full = args;
        full.insert(full.end(), { "--data-dir", (dir / "device").string() });
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        // Puts the arguments into any failure message from this round of the loop, as the
        // assertions alone would not tell which case failed.
        SCOPED_TRACE(shown);
        auto result = e2e::run(OMBRELUX_APP_BINARY, full);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_FALSE(result.err.empty());
        EXPECT_FALSE(fs::exists(dir / "device" / "token.cookie"));
    }
    fs::remove_all(dir);
}

} // namespace
