// The immediate-mode main screen in a real window under Xvfb, driven by scripted taps on what
// its GUI pass drew, against the seeded reference server: it lists the synchronised projects,
// fetches a project by share code through the enter-code screen, deletes an own project (on
// the device and on the server), hands a project to the share screen and opens one in the viewer.

#include "tests/e2e/Processes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string. That is harmless in a failure message that
// appends the log, but dump() then throws, because empty text is not valid JSON.
std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The texts of the buttons the dump's last GUI pass drew, spaces around them removed.
std::vector<std::string> gui_buttons(const nlohmann::json& dump) {
    std::vector<std::string> out;
    for (const auto& g : dump["gui"]) {
        if (g["kind"] != "button") continue;
        std::string t = g["text"].get<std::string>();
        // For a label made of spaces alone find_first_not_of returns npos, erase then clears the
        // whole string, and the next line drops it.
        t.erase(0, t.find_first_not_of(' '));
        if (!t.empty()) out.push_back(t);
    }
    return out;
}

// The whole label has to match: "Share" would not find a button labelled "Share...".
bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Runs the real application as a child process against a server of its own. A test first prepares
// the device with command(), then lets play() run one script to its end, and afterwards checks the
// dumps and the log which that run left in m_dir.
class LegacyWindow : public ::testing::Test {
protected:
    void SetUp() override {
        m_world.emplace(OMBRELUX_SERVER_BINARY, "ombrelux-legacy-", "device");
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can use the
        // world without checking it again.
        ASSERT_TRUE(m_world->problem.empty()) << m_world->problem;
        m_dir = m_world->dir;
        m_config = m_world->config;
        m_device = m_world->device;
        // Written before the application first starts. The scripts tap buttons by their English
        // labels, so the language has to be fixed here.
        std::ofstream(m_device / "preferences.toml") << "isFirstTime = 1\nLanguage = \"English\"\n";
    }
    void TearDown() override {
        m_world.reset();
    }
    // Shared by command() and play(), so both work on the same data folder: a sign-in or sync made
    // by a command is what the window finds when it opens.
    std::vector<std::string> app_args() const {
        return { "--data-dir", m_device.string(), "--config", m_config.string(), "--deployment", "local" };
    }
    e2e::Finished command(std::vector<std::string> args, const std::string& input = "") {
        std::vector<std::string> all = app_args();
        // The command's own words go in front of the shared options: { "sync" } becomes sync
        // --data-dir ... --config ... --deployment local.
        all.insert(all.begin(), args.begin(), args.end());
        return e2e::run(OMBRELUX_APP_BINARY, all, input);
    }
    e2e::Finished play(const std::string& script) {
        // The stream is a temporary and closes at the end of this statement, so the script is
        // complete before the application reads it.
        std::ofstream(m_dir / "script.txt") << script;
        std::vector<std::string> args = app_args();
        for (const char* a : { "--legacy-browser", "--script" }) args.emplace_back(a);
        args.push_back((m_dir / "script.txt").string());
        args.push_back("--log");
        args.push_back((m_dir / "app.log").string());
        return e2e::run(OMBRELUX_APP_BINARY, args);
    }
    nlohmann::json dump(const std::string& name) { return nlohmann::json::parse(read(m_dir / name)); }
    // Gives the path that a script's dump line writes to. Passing the same name to dump() after
    // the run reads that file back.
    std::string at(const std::string& name) const { return (m_dir / name).string(); }

    fs::path m_dir;
    std::optional<e2e::WindowWorld> m_world;
    fs::path m_config;
    fs::path m_device;
};

TEST_F(LegacyWindow, BrowsesFetchesByCodeDeletesSharesAndOpensThroughTheScreen) {
    // Signs in on the device before the window opens, so the main screen starts with a user. The
    // password goes through standard input, ended by a line break, and stays off the command line.
    ASSERT_EQ(command({ "login", "--user", m_world->server->demo_user, "--password-stdin" }, m_world->server->demo_password + "\n").status, 0);
    // The whole story is one script in one run, because the steps build on each other: the fetch
    // needs the signed-in list, and the deletion needs the pop-up opened just before it. Nothing
    // is checked between the steps except the expect-scene lines; each dump keeps a snapshot under
    // its own name, and the checks below compare them once the run has ended. Side panel taps go
    // to a fixed position, the other taps find their target by label or object name.
    const auto run = play("wait 4\n"
                          "expect-scene MainGUI\n"
                          "dump " + at("listed.json") + "\n"
                          // The side panel's enter code leads to the enter-code screen, which brings the
                          // project back to this screen.
                          "tap 515 24\n"
                          "wait 0.6\n"
                          "tap-gui Enter code\n"
                          "wait 0.5\n"
                          "expect-scene share_with_code\n"
                          "tap-object ShareCode\n"
                          "type " + m_world->server->demo_code + "\n"
                          "key Return\n"
                          "wait 6\n"
                          "expect-scene MainGUI\n"
                          "wait 2\n"
                          "dump " + at("fetched.json") + "\n"
                          // An own project: its pop-up, delete, confirmed.
                          "tap-gui Garden Pavilion\n"
                          "wait 0.3\n"
                          "dump " + at("popup.json") + "\n"
                          "tap-gui Delete\n"
                          "wait 0.3\n"
                          "tap-gui Yes\n"
                          "wait 2\n"
                          "dump " + at("deleted.json") + "\n"
                          // Share hands the project to the share screen through the preferences.
                          "tap-gui Riverside Loft\n"
                          "wait 0.3\n"
                          "tap-gui Share...\n"
                          "wait 0.5\n"
                          "dump " + at("shared.json") + "\n");
    // The error output and the log are appended on failure, since the status alone does not tell
    // which script line went wrong.
    EXPECT_EQ(run.status, 0) << run.err << read(m_dir / "app.log");

    const auto listed = gui_buttons(dump("listed.json"));
    for (const char* name : { "My projects", "Riverside Loft", "Garden Pavilion", "Featured", "Harbour Gallery" })
        EXPECT_TRUE(has(listed, name)) << name;
    // Taken before the fetch by code, this is the counterpart of the check below, where the
    // heading and the fetched project have both appeared.
    EXPECT_FALSE(has(listed, "Shared with me")) << "no heading without a shared project";

    const auto fetched = gui_buttons(dump("fetched.json"));
    EXPECT_TRUE(has(fetched, "Shared with me"));
    EXPECT_TRUE(has(fetched, "Lake House"));

    const auto popup = gui_buttons(dump("popup.json"));
    EXPECT_TRUE(has(popup, "Open"));
    EXPECT_TRUE(has(popup, "Delete"));

    const auto deleted = gui_buttons(dump("deleted.json"));
    EXPECT_FALSE(has(deleted, "Garden Pavilion"));
    // The other own project has to survive, which rules out a list that is merely empty after the
    // deletion.
    EXPECT_TRUE(has(deleted, "Riverside Loft"));
    // The server forgot it too: a fresh device that signs in and syncs does not get it back.
    const std::string fresh = (m_dir / "fresh").string();
    // Same server and configuration, but a data folder of its own. What this device lists after a
    // sync therefore cannot come from files of the first one.
    const auto on_fresh = [&](std::vector<std::string> args, const std::string& input = "") {
        const std::vector<std::string> where { "--data-dir", fresh, "--config", m_config.string(), "--deployment", "local" };
        args.insert(args.end(), where.begin(), where.end());
        return e2e::run(OMBRELUX_APP_BINARY, args, input);
    };
    ASSERT_EQ(on_fresh({ "login", "--user", m_world->server->demo_user, "--password-stdin" }, m_world->server->demo_password + "\n").status, 0);
    ASSERT_EQ(on_fresh({ "sync" }).status, 0);
    const auto listing = on_fresh({ "list" });
    // Finding the project that was kept proves that the sync brought something, so the absence
    // checked next really means the deletion reached the server.
    EXPECT_NE(listing.out.find("Riverside Loft"), std::string::npos) << listing.out;
    EXPECT_EQ(listing.out.find("Garden Pavilion"), std::string::npos) << listing.out;

    const auto shared = dump("shared.json");
    EXPECT_EQ(shared["preferences"]["share_project_name"], "Riverside Loft");
    // The name is known from the seeded data; for the id it is enough that the share screen was
    // given one.
    EXPECT_FALSE(shared["preferences"]["share_project_id"].get<std::string>().empty());
}

// No login command runs first, so the device starts signed out and the first dump gives the state
// that the later two are compared with.
TEST_F(LegacyWindow, SignsInThroughTheLoginScreenAndOutFromTheSidePanel) {
    // The longer wait after the return to MainGUI leaves time for the projects to arrive before
    // the second dump is taken.
    const auto run = play("wait 2\n"
                          "dump " + at("signed-out.json") + "\n"
                          "tap 515 24\n"
                          "wait 0.6\n"
                          "tap-gui Sign in\n"
                          "wait 0.6\n"
                          "expect-scene Login\n"
                          "tap-object InputField_username\n"
                          "type " + m_world->server->demo_user + "\n"
                          "tap-object InputField_password\n"
                          "type " + m_world->server->demo_password + "\n"
                          "key Return\n"
                          "wait 3\n"
                          "expect-scene MainGUI\n"
                          "wait 4\n"
                          "dump " + at("signed-in.json") + "\n"
                          "tap 515 24\n"
                          "wait 0.6\n"
                          "tap-gui Sign out\n"
                          "wait 1\n"
                          "expect-scene MainGUI\n"
                          "dump " + at("signed-out-again.json") + "\n");
    EXPECT_EQ(run.status, 0) << run.err << read(m_dir / "app.log");
    const auto before = gui_buttons(dump("signed-out.json"));
    EXPECT_TRUE(has(before, "Featured"));
    EXPECT_FALSE(has(before, "My projects"));
    const auto signed_in = gui_buttons(dump("signed-in.json"));
    EXPECT_TRUE(has(signed_in, "My projects"));
    EXPECT_TRUE(has(signed_in, "Riverside Loft"));
    const auto after = gui_buttons(dump("signed-out-again.json"));
    EXPECT_FALSE(has(after, "My projects")) << "signing out forgets the remembered sign-in";
    // read() gives an empty string for a missing file, so this also proves that the file still
    // exists and holds the signed-out marker.
    EXPECT_EQ(read(m_device / "token.cookie"), "NULL");
}

TEST_F(LegacyWindow, ASampleOpensStraightIntoTheViewer) {
    // Syncs without signing in: the samples are available to a device that has no user.
    ASSERT_EQ(command({ "sync" }).status, 0);
    const auto run = play("wait 2\n"
                          "tap-gui City Atrium\n"
                          "wait 0.3\n"
                          "dump " + at("pressed.json") + "\n"
                          "wait 4\n"
                          "expect-scene RenderVR\n");
    EXPECT_EQ(run.status, 0) << run.err << read(m_dir / "app.log");
    const auto pressed = dump("pressed.json");
    // Taken 0.3 seconds after the tap, when a pop-up would already be drawn. An element of the
    // pop-up would carry window 0, so one such entry is enough to fail.
    for (const auto& g : pressed["gui"]) EXPECT_NE(g["window"], 0) << "a sample opens without the pop-up";
    // Reaching the viewer scene does not tell what it shows. The log line does, and the search
    // stops before the project's number so that the test does not depend on it.
    EXPECT_NE(read(m_dir / "app.log").find("SkyBoxFolder: samples/project_"), std::string::npos);
}

} // namespace
