// The real app binary against the real server binary: sign in, sync, fetch by code, delete, and
// a withdrawn share leaving the device at the next sync.
#include "ServerProcess.h"
#include "TestService.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Drives both programs as separate processes that share nothing but the network and the files
// under temp. Its helpers return what a program printed, and the test judges that text.
class AppEndToEnd : public ::testing::Test {
protected:
    // The order of the commands fixes the ids used later: erin is user 1, Dune Villa is project 1
    // and Lake House is project 2. Adding a user or project earlier would shift them.
    void SetUp() override {
        for (int v = 1; v <= 2; ++v)
            for (int i = 0; i < 6; ++i) {
                // Makes VIEW_1 and VIEW_2 with face0.jpg to face5.jpg in each. A project made from
                // the parent folder gets two views, one made from a single VIEW folder gets one,
                // which the listing checks rely on.
                const fs::path folder = temp.path() / "views" / ("VIEW_" + std::to_string(v));
                fs::create_directories(folder);
                std::ofstream(folder / ("face" + std::to_string(i) + ".jpg")) << "face " << v << i;
            }
        admin({"add-user", "erin"}, "erin's password\n");
        admin({"add-user", "frank"}, "frank's password\n");
        admin({"add-project", "--user", "erin", "--name", "Dune Villa", "--from", (temp.path() / "views").string()});
        admin({"add-project", "--user", "frank", "--name", "Lake House", "--from", (temp.path() / "views" / "VIEW_1").string()});
        admin({"add-sample", "--name", "Harbour Gallery", "--from", (temp.path() / "views" / "VIEW_2").string()});
        // The share code is the first six characters of what the command prints; the rest of the
        // output is dropped.
        code = admin({"share", "--project", "2", "--contact", "Erin"}).substr(0, 6);
        server = std::make_unique<RunningServer>(data);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the app is never run
        // against a server that didn't start.
        ASSERT_GT(server->port(), 0) << server->output();
        // Written last because the address needs the port, which is known once the server runs.
        std::ofstream(temp.path() / "config.toml") << "deployment = \"local\"\n[deployments]\nlocal = \"https://localhost:"
                                                    << server->port() << "\"\n[tls]\nca_file = \"" << (data / "ca.pem").string() << "\"\n";
    }
    // The data folder option goes before the subcommand here, while app() appends its options
    // after it. The input is what the program reads as its standard input, such as a password
    // line. A failing command is reported but doesn't stop the caller.
    std::string admin(std::vector<std::string> arguments, const std::string& input = {}) {
        arguments.insert(arguments.begin(), {"admin", "--data-dir", data.string()});
        const Finished finished = run_binary(arguments, input);
        EXPECT_TRUE(finished.succeeded()) << finished.out;
        return finished.out;
    }
    // Each call is a new process with the same device folder, so a sign-in or sync has to be kept
    // on disk for the next call to build on it.
    Finished app(std::vector<std::string> arguments, const std::string& input = {}) {
        arguments.insert(arguments.end(), {"--data-dir", (temp.path() / "device").string(), "--config", (temp.path() / "config.toml").string()});
        // A home of its own, so that no configuration of the machine's user leaks in.
        return run_program(OMBRELUX_APP_BINARY, arguments, input,
                           {{"XDG_CONFIG_HOME", (temp.path() / "config-home").string()}, {"XDG_DATA_HOME", (temp.path() / "data-home").string()}});
    }

    // Must come before data, whose initializer reads its path. Members are destroyed in reverse
    // order, so the server goes before the folder it works in.
    TempFolder temp;
    fs::path data = temp.path() / "server";
    std::unique_ptr<RunningServer> server;
    std::string code;
};

TEST_F(AppEndToEnd, SyncedProjectsArriveAndDeletionsAndWithdrawalsReachTheDevice) {
    ASSERT_TRUE(app({"login", "--user", "erin", "--password-stdin"}, "erin's password\n").succeeded());
    const Finished synced = app({"sync"});
    ASSERT_TRUE(synced.succeeded()) << synced.out;
    ASSERT_TRUE(app({"get-code", code}).succeeded());
    const std::string listed = app({"list"}).out;
    EXPECT_NE(listed.find("Dune Villa  2 views"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Harbour Gallery  1 view"), std::string::npos) << listed;
    EXPECT_NE(listed.find(code + "  Lake House  1 view"), std::string::npos) << listed;
    // The last face of the last view, so a sync that stopped partway would be noticed here.
    EXPECT_TRUE(fs::exists(temp.path() / "device" / "user_1" / "project_1" / "VIEW_2" / "face5.jpg"));

    // Runs against the live server's data folder and doesn't touch the device, which still holds
    // Lake House until the sync below.
    admin({"withdraw", code});
    ASSERT_TRUE(app({"delete", "1"}).succeeded());
    ASSERT_TRUE(app({"sync"}).succeeded());
    const std::string after = app({"list"}).out;
    EXPECT_EQ(after.find("Dune Villa"), std::string::npos) << after;
    EXPECT_EQ(after.find("Lake House"), std::string::npos) << after;
    // The sample has to survive, which rules out a sync that simply emptied the list.
    EXPECT_NE(after.find("Harbour Gallery"), std::string::npos) << after;
    // The deletion was asked for on the device, so this checks that it took effect on the server
    // as well.
    EXPECT_EQ(admin({"list", "projects"}).find("Dune Villa"), std::string::npos);
}

} // namespace
