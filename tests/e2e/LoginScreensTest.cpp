// The sign-in and enter-code screens in a real window under Xvfb, driven by scripted input
// against the seeded reference server: what the user sees (scene dumps) and what lands on disk.

#include "tests/e2e/Processes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, the same as an empty one, so a check on
// the result can't tell the two apart. Checks that care test fs::exists first or look for specific
// content.
std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The object at `path` in a scene dump, or null.
nlohmann::json object_at(const nlohmann::json& dump, const std::string& path) {
    // The scan stops at the first match, so for cloned objects, which share one path, this yields
    // only the first in dump order. The dump must hold an "objects" array, because a const lookup
    // does not create a missing key.
    for (const auto& o : dump["objects"])
        if (o["path"] == path) return o;
    // Converts to a JSON null, which callers detect with is_null().
    return nullptr;
}

// The text an object shows: its Text's string when the object and the Text are enabled, else "".
std::string shown_text(const nlohmann::json& dump, const std::string& path) {
    const nlohmann::json o = object_at(dump, path);
    // The order matters: each test guards the lookups after it. A missing object is ruled out
    // before its "active" flag is read, and a missing Text before its "enabled" flag, so an absent
    // or hidden message gives "" instead of an error.
    if (o.is_null() || !o["active"].get<bool>() || !o.contains("text") || !o["text"]["enabled"].get<bool>()) return {};
    return o["text"]["text"].get<std::string>();
}

// The texts of the active objects at `path` (clones share their template's path).
std::vector<std::string> texts_at(const nlohmann::json& dump, const std::string& path) {
    // Inactive objects are left out, so the size of the result is also the number of visible
    // clones. Unlike shown_text, this does not look at whether the Text itself is enabled.
    std::vector<std::string> out;
    for (const auto& o : dump["objects"])
        if (o["path"] == path && o["active"].get<bool>() && o.contains("text")) out.push_back(o["text"]["text"].get<std::string>());
    return out;
}

int active_count(const nlohmann::json& dump, const std::string& path) {
    int n = 0;
    // The comparison and the && bind tighter than +=, so each object adds 1 or 0.
    for (const auto& o : dump["objects"]) n += o["path"] == path && o["active"].get<bool>();
    return n;
}

// Matches whole strings only; a title that merely contains `one` does not count.
bool has(const std::vector<std::string>& all, const std::string& one) { return std::find(all.begin(), all.end(), one) != all.end(); }

// Gives each test its own server, X display, config and device folder, all held by m_world. A test
// writes preferences if it needs others, calls play() to run the app to its end, then inspects the
// dumps, the log and the device folder. Nothing carries over between tests, since SetUp builds a
// fresh world and TearDown destroys it.
class LoginScreens : public ::testing::Test {
protected:
    void SetUp() override {
        // A data folder whose path has a space and a '#', as a user's might.
        m_world.emplace(OMBRELUX_SERVER_BINARY, "ombrelux login #", "device data");
        // The WindowWorld constructor reports failure through `problem`. A fatal failure here
        // makes GoogleTest skip the test body, so tests can use m_world->server without checking
        // it.
        ASSERT_TRUE(m_world->problem.empty()) << m_world->problem;
        m_dir = m_world->dir;
        m_config = m_world->config;
        m_device = m_world->device;
        // Only a default: a test that needs another language calls set_language again before
        // play().
        set_language("English");
    }
    // Destroying the world stops the server and deletes the whole folder, so dumps and logs do not
    // outlive the test.
    void TearDown() override {
        m_world.reset();
    }

    // Replaces the whole preferences file, so anything the app saved there earlier is lost. Call
    // it before play(), as the app runs in a separate process and finds its preferences on disk.
    void set_language(const std::string& language) {
        fs::create_directories(m_device);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before anything else runs.
        std::ofstream(m_device / "preferences.toml") << "isFirstTime = 1\nLanguage = \"" << language << "\"\n";
    }

    // Runs the app in a window on `scene` with `script`; the log goes to m_dir/app.log.
    e2e::Finished play(const std::string& scene, const std::string& script) {
        const fs::path file = m_dir / "script.txt";
        // Closed by the end of the statement, so the script is complete on disk before the app
        // starts. The file name is fixed, so another play() in the same test overwrites it.
        std::ofstream(file) << script;
        // Blocks until the app has exited, which is why the tests can read the dumps and the log
        // straight afterwards.
        return e2e::run(OMBRELUX_APP_BINARY, { "--data-dir", m_device.string(), "--config", m_config.string(), "--deployment",
                                               "local", "--scene", scene, "--script", file.string(), "--log",
                                               (m_dir / "app.log").string() });
    }
    // A missing or cut-off dump makes the parser throw, which fails the test at that point instead
    // of giving an empty result.
    nlohmann::json dump(const std::string& name) { return nlohmann::json::parse(read(m_dir / name)); }
    // The script needs the full path while dump() takes the bare name; using both with the same
    // name keeps the writer and the reader on one file.
    std::string dump_path(const std::string& name) const { return (m_dir / name).string(); }

    fs::path m_dir;
    // Optional so that SetUp can build it and TearDown can destroy it at set moments, rather than
    // with the fixture object.
    std::optional<e2e::WindowWorld> m_world;
    fs::path m_config;
    fs::path m_device;
};

TEST_F(LoginScreens, AWrongPasswordShowsTheLocalisedMessageThenTheRightOneSignsInAndReturnsToTheBrowser) {
    set_language("French");
    // The wrong password contains the right one, so the search for leaks at the end of this test
    // would also catch the failed attempt being written out.
    const std::string wrong = "not-" + m_world->server->demo_password;
    // Tab moves from the user name to the password and Return submits. Ctrl+A before the second
    // attempt selects the old entry, so typing replaces it instead of adding to it.
    const auto run = play("Login", "frames 3\n"
                                   "tap-object InputField_username\n"
                                   "type " + m_world->server->demo_user + "\n"
                                   "key Tab\n"
                                   "type " + wrong + "\n"
                                   "key Return\n"
                                   "wait 1.5\n"
                                   "dump " + dump_path("failed.json") + "\n"
                                   "tap-object InputField_password\n"
                                   "key Ctrl+A\n"
                                   "type " + m_world->server->demo_password + "\n"
                                   "key Return\n"
                                   "wait 1.5\n"
                                   "expect-scene MainGUI\n");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const nlohmann::json failed = dump("failed.json");
    EXPECT_EQ(failed["scene"], "Login");
    EXPECT_EQ(shown_text(failed, "Canvas/ErrorMsg"), "Nom d’utilisateur ou mot de passe incorrect.");
    EXPECT_EQ(object_at(failed, "Canvas/InputField_username")["input_field"]["text"], m_world->server->demo_user)
        << "the fields keep what was typed";
    // An absent file would read as "", and a signed-out device holds the word NULL, so both are
    // ruled out before the token counts as a sign-in.
    const std::string token = read(m_device / "token.cookie");
    EXPECT_FALSE(token.empty());
    EXPECT_NE(token, "NULL");
    // The password reaches neither the log, the output nor the dump.
    for (const std::string& seen : { read(m_dir / "app.log"), run.out, run.err, read(m_dir / "failed.json") }) {
        EXPECT_EQ(seen.find(m_world->server->demo_password), std::string::npos);
    }
}

TEST_F(LoginScreens, TheServerStoppedShowsTheConnectionErrorAndBackLeavesWithoutSigningIn) {
    set_language("Chinese");
    // Stops the server process but leaves the config pointing at its old port, so the app has
    // nothing to connect to. From here on m_world->server is empty and must not be dereferenced,
    // hence the literal user name and password in the script.
    m_world->server.reset();
    const auto run = play("Login", "frames 3\n"
                                   "tap-object InputField_username\n"
                                   "type demo\n"
                                   "tap-object InputField_password\n"
                                   "type whatever\n"
                                   "tap-object Login\n"
                                   "wait 1.5\n"
                                   "dump " + dump_path("down.json") + "\n"
                                   "key back\n"
                                   "frames 3\n"
                                   "expect-scene MainGUI\n");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(shown_text(dump("down.json"), "Canvas/ErrorMsg"), "无法连接服务器，请检查网络后重试。");
    // Passes when there is no token file or when it holds NULL; the first test also keeps a
    // missing file from being read.
    EXPECT_FALSE(fs::exists(m_device / "token.cookie") && read(m_device / "token.cookie") != "NULL");
}

TEST_F(LoginScreens, AnUnsafeCodeIsRefusedWithNoFolderAnUnknownOneShowsTheMessageForFourSecondsTheDemoCodeFetches) {
    // One run tries three codes. The unsafe one must be answered within two frames. For the
    // unknown one, the first dump comes 1 second after Confirm and the next after 3.6 more, so at
    // about 4.6 seconds, just past the four the message stays up.
    const auto run = play("share_with_code", "frames 3\n"
                                             "tap-object ShareCode\n"
                                             "type ../x\n"
                                             "key Return\n"
                                             "frames 2\n"
                                             "dump " + dump_path("unsafe.json") + "\n"
                                             "tap-object ShareCode\n"
                                             "key Ctrl+A\n"
                                             "type NOSUCH\n"
                                             "tap-object Confirm\n"
                                             "wait 1\n"
                                             "dump " + dump_path("unknown.json") + "\n"
                                             "wait 3.6\n"
                                             "dump " + dump_path("later.json") + "\n"
                                             "tap-object ShareCode\n"
                                             "key Ctrl+A\n"
                                             "type " + m_world->server->demo_code + "\n"
                                             "key Return\n"
                                             "wait 3\n"
                                             "expect-scene MainGUI\n");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string invalid = "This code is not valid.";
    EXPECT_EQ(shown_text(dump("unsafe.json"), "Canvas/StatusText"), invalid);
    // From inside the shared folder "../x" would land in the device folder, and with the dots
    // dropped it would land in shared/x, so both places are checked.
    EXPECT_FALSE(fs::exists(m_device / "x"));
    EXPECT_FALSE(fs::exists(m_device / "shared" / "x"));
    EXPECT_EQ(shown_text(dump("unknown.json"), "Canvas/StatusText"), invalid);
    EXPECT_EQ(shown_text(dump("later.json"), "Canvas/StatusText"), "") << "the message goes after four seconds";
    EXPECT_TRUE(fs::is_directory(m_device / "shared" / m_world->server->demo_code));
    EXPECT_NE(read(m_device / "shared" / "shared_with.xml").find(m_world->server->demo_code), std::string::npos);
    const std::string log = read(m_dir / "app.log");
    // All three codes went through the same run, so its log must hold both the refusal and the
    // success.
    EXPECT_NE(log.find("INVALID_CODE"), std::string::npos);
    EXPECT_NE(log.find("NO_ERROR"), std::string::npos);
}

// A new user's road through the browser's window: sign in from the side menu, swipe to the own
// projects, delete one (gone on the device and on the server; the swipe works again),
// sign out (the own category's dot goes), and fetch the demo share code from the side menu.
TEST_F(LoginScreens, ANewUserSignsInDeletesAProjectSignsOutAndEntersTheShareCodeFromTheBrowser) {
    {
        std::ofstream(m_device / "preferences.toml") << "isFirstTime = 1\nLanguage = \"English\"\n";
    }
    // Every thumbnail clone has this path, so texts_at returns the titles of all active
    // thumbnails.
    const std::string content = "Canvas/Scroll View/Content/Thumbnail/Title";
    const std::string dots = "Canvas/Swipe Toggle Bar/Toggle";
    // The drag from x 480 to 60 swipes to the own projects and the reverse drag swipes back. The
    // tap at 140 330 picks a project by position, so the test learns its name later from the
    // dialog. SignIn is tapped twice: the first opens the Login scene, the second signs out.
    // VRMode is tapped once before the script supplies a gyro reading and once after.
    const auto run = play("MainGUI", "wait 2\n"
                                     "dump " + dump_path("start.json") + "\n"
                                     "tap-object Hamburger\n"
                                     "frames 2\n"
                                     "tap-object SignIn\n"
                                     "frames 3\n"
                                     "expect-scene Login\n"
                                     "tap-object InputField_username\n"
                                     "type " + m_world->server->demo_user + "\n"
                                     "key Tab\n"
                                     "type " + m_world->server->demo_password + "\n"
                                     "key Return\n"
                                     "wait 1.5\n"
                                     "expect-scene MainGUI\n"
                                     "wait 4\n"
                                     "drag 480 600 60 600 0.3\n"
                                     "wait 1.5\n"
                                     "dump " + dump_path("signed_in.json") + "\n"
                                     "tap 140 330\n"
                                     "wait 0.7\n"
                                     "tap-object Delete\n"
                                     "frames 2\n"
                                     "dump " + dump_path("dialog.json") + "\n"
                                     "tap-object Yes\n"
                                     "wait 0.5\n"
                                     "dump " + dump_path("deleted.json") + "\n"
                                     "drag 60 600 480 600 0.3\n"
                                     "wait 1.5\n"
                                     "dump " + dump_path("swiped.json") + "\n"
                                     "tap-object Hamburger\n"
                                     "frames 2\n"
                                     "tap-object SignIn\n"
                                     "wait 1\n"
                                     "dump " + dump_path("signed_out.json") + "\n"
                                     "tap-object Hamburger\n"
                                     "frames 2\n"
                                     "tap-object VRMode\n"
                                     "frames 2\n"
                                     "dump " + dump_path("no_gyro.json") + "\n"
                                     "tap-object OK\n"
                                     "gyro 0 0 0\n"
                                     "tap-object Hamburger\n"
                                     "frames 2\n"
                                     "tap-object VRMode\n"
                                     "frames 2\n"
                                     "dump " + dump_path("vr_on.json") + "\n"
                                     "tap-object Hamburger\n"
                                     "frames 2\n"
                                     "tap-object EnterCode\n"
                                     "frames 3\n"
                                     "expect-scene share_with_code\n"
                                     "tap-object ShareCode\n"
                                     "type " + m_world->server->demo_code + "\n"
                                     "key Return\n"
                                     "wait 3\n"
                                     "expect-scene MainGUI\n"
                                     "wait 2\n");
    // Fatal, because after a run that broke off the dumps read below may not exist.
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const nlohmann::json start = dump("start.json");
    EXPECT_EQ(active_count(start, dots), 1) << "before signing in only the samples are reachable";
    const nlohmann::json signed_in = dump("signed_in.json");
    const auto own = texts_at(signed_in, content);
    EXPECT_TRUE(has(own, "Riverside Loft") && has(own, "Garden Pavilion")) << signed_in["objects"].dump();
    EXPECT_EQ(active_count(signed_in, dots), 2);

    const auto question = texts_at(dump("dialog.json"), "Canvas/Delete Dialog/Panel/Heading");
    // Fatal, because question[0] is used next and must exist.
    ASSERT_EQ(question.size(), 1u);
    // Cuts out the name between "delete " (7 characters) and the one closing character. For a
    // heading ending in "delete Garden Pavilion?", with "delete " at p, the size is p + 23, so 15
    // characters are taken from p + 7: "Garden Pavilion".
    const std::string deleted = question[0].substr(question[0].find("delete ") + 7, question[0].size() - question[0].find("delete ") - 8);
    EXPECT_TRUE(deleted == "Riverside Loft" || deleted == "Garden Pavilion") << question[0];
    const auto after = texts_at(dump("deleted.json"), content);
    EXPECT_FALSE(has(after, deleted));
    // Exactly one title fewer: the deletion must not take other projects with it.
    EXPECT_EQ(after.size(), own.size() - 1);
    EXPECT_TRUE(has(texts_at(dump("swiped.json"), content), "Harbour Gallery")) << "the swipe to the samples works again";

    const nlohmann::json signed_out = dump("signed_out.json");
    // Signing out leaves the file in place with the word NULL in it. It is read after the whole
    // run, which holds no later sign-in.
    EXPECT_EQ(read(m_device / "token.cookie"), "NULL");
    EXPECT_EQ(active_count(signed_out, dots), 1) << "the own category's dot goes";

    // VR mode: refused with the warning without a gyroscope, switched on with one.
    const nlohmann::json no_gyro = dump("no_gyro.json");
    EXPECT_EQ(active_count(no_gyro, "Canvas/NoGyroScopeDialog"), 1);
    EXPECT_EQ(no_gyro["preferences"]["VR_Mode"], "Panoramic");
    const nlohmann::json vr_on = dump("vr_on.json");
    EXPECT_EQ(vr_on["preferences"]["VR_Mode"], "VR");
    // Comparing whole vectors also demands that exactly one such label is active. The two leading
    // spaces belong to the label.
    EXPECT_EQ(texts_at(vr_on, "Canvas/Hamburger_Menu/VRMode/Text"), std::vector<std::string> { "  Turn off VR mode" });

    EXPECT_TRUE(fs::is_directory(m_device / "shared" / m_world->server->demo_code));
    EXPECT_NE(read(m_device / "shared" / "shared_with.xml").find(m_world->server->demo_code), std::string::npos);

    // The server forgot the deleted project too: a fresh sign-in and sync does not bring it back.
    const std::vector<std::string> common { "--data-dir", m_device.string(), "--config", m_config.string(), "--deployment", "local" };
    // Takes the list by value and appends the shared options, so the subcommand stays first and
    // `common` is unchanged for the next call.
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), common.begin(), common.end());
        return args;
    };
    // The run above ended signed out, so sync needs a new sign-in. The password goes through
    // standard input with a newline to end the line, which keeps it out of the argument list.
    ASSERT_EQ(e2e::run(OMBRELUX_APP_BINARY, with({ "login", "--user", m_world->server->demo_user, "--password-stdin" }),
                       m_world->server->demo_password + "\n").status, 0);
    ASSERT_EQ(e2e::run(OMBRELUX_APP_BINARY, with({ "sync" })).status, 0);
    const auto listed = e2e::run(OMBRELUX_APP_BINARY, with({ "list" }));
    EXPECT_EQ(listed.out.find(deleted), std::string::npos) << listed.out;
    // The other project must still be listed; otherwise an empty list would satisfy the check
    // above.
    EXPECT_NE(listed.out.find(deleted == "Riverside Loft" ? "Garden Pavilion" : "Riverside Loft"), std::string::npos) << listed.out;
}

} // namespace
