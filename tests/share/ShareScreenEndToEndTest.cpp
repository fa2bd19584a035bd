// The share screen of the real app in a window under Xvfb against the real server binary on
// loopback: contacts with a comma and a quote withdrawn, a share code reaching the clipboard,
// the HTML panorama of the chosen view sent once on a double press and its outbox page drawn
// by headless Chromium, and an ended session sending the screen to "Login".
#include "ServerProcess.h"
#include "TestService.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A program started by the test and stopped by its process id when it outlives `seconds`.
int run_with_deadline(std::vector<std::string> arguments, double seconds) {
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
}

using Xvfb = test_support::Xvfb;

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Six faces of one solid colour.
void write_view(const fs::path& folder, unsigned char r, unsigned char g, unsigned char b) {
    fs::create_directories(folder);
    std::vector<unsigned char> pixels(64 * 64 * 3);
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
    }
    for (int i = 0; i < 6; ++i)
        ASSERT_NE(stbi_write_jpg((folder / ("face" + std::to_string(i) + ".jpg")).c_str(), 64, 64, 3, pixels.data(), 95), 0);
}

// The dumped objects by path.
std::map<std::string, nlohmann::json> objects_of(const fs::path& dump) {
    std::map<std::string, nlohmann::json> objects;
    const nlohmann::json parsed = nlohmann::json::parse(read_text(dump), nullptr, false);
    if (parsed.is_object() && parsed.contains("objects"))
        for (const nlohmann::json& o : parsed["objects"]) objects[o["path"].get<std::string>()] = o;
    return objects;
}

// The texts of the active contact rows' labels, in order.
std::vector<std::string> row_labels(const fs::path& dump) {
    std::vector<std::string> labels;
    for (const auto& [path, o] : objects_of(dump))
        if (path.find("/shared_with_list/Contact ") != std::string::npos && path.ends_with("/Label") && o["active"].get<bool>())
            labels.push_back(o["text"]["text"].get<std::string>());
    return labels;
}

class ShareScreenEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
        write_view(temp.path() / "views" / "VIEW_1", 210, 40, 30);
        write_view(temp.path() / "views" / "VIEW_2", 30, 70, 220);
        admin({"add-user", "erin"}, "erin's password\n");
        admin({"add-project", "--user", "erin", "--name", "Dune Villa", "--from", (temp.path() / "views").string()});
        for (const char* contact : {"Smith, John", "say \"hi\"", "Zed"}) admin({"share", "--project", "1", "--contact", contact});
        server = std::make_unique<RunningServer>(data, std::vector<std::string> {"--record-fields", fields.string()});
        ASSERT_GT(server->port(), 0) << server->output();
        std::ofstream(temp.path() / "config.toml") << "deployment = \"local\"\n[deployments]\nlocal = \"https://127.0.0.1:" << server->port()
                                                    << "\"\n[tls]\nca_file = \"" << (data / "ca.pem").string() << "\"\n";
        ASSERT_TRUE(app({"login", "--user", "erin", "--password-stdin"}, "erin's password\n").succeeded());
        ASSERT_TRUE(app({"sync"}).succeeded());
        std::ofstream(device / "preferences.toml") << "Language = \"English\"\nshare_project_id = \"1\"\nshare_project_name = \"Dune Villa\"\n";
    }
    std::string admin(std::vector<std::string> arguments, const std::string& input = {}) {
        arguments.insert(arguments.begin(), {"admin", "--data-dir", data.string()});
        const Finished finished = run_binary(arguments, input);
        EXPECT_TRUE(finished.succeeded()) << finished.out;
        return finished.out;
    }
    Finished app(std::vector<std::string> arguments, const std::string& input = {}) {
        arguments.insert(arguments.end(), {"--data-dir", device.string(), "--config", (temp.path() / "config.toml").string()});
        return run_program(OMBRELUX_APP_BINARY, arguments, input,
                           {{"XDG_CONFIG_HOME", (temp.path() / "config-home").string()},
                            {"XDG_DATA_HOME", (temp.path() / "data-home").string()},
                            {"DISPLAY", xvfb.display()}});
    }
    // The share screen in a window, running the script to its end.
    std::string run_screen(const std::string& script, double seconds) {
        const fs::path file = temp.path() / "script.txt";
        std::ofstream(file) << script;
        const fs::path log = temp.path() / "app.log";
        fs::remove(log);
        const Finished finished = app({"--scene", "share_with", "--script", file.string(), "--seconds", std::to_string(seconds), "--log", log.string()});
        EXPECT_TRUE(finished.succeeded()) << finished.out << read_text(log);
        return read_text(log);
    }
    fs::path at(const std::string& name) const { return temp.path() / name; }

    Xvfb xvfb;
    TempFolder temp;
    fs::path data = temp.path() / "server";
    fs::path device = temp.path() / "device";
    fs::path fields = temp.path() / "fields.txt";
    std::unique_ptr<RunningServer> server;
};

TEST_F(ShareScreenEndToEnd, WithdrawalsCodeShareAndThePanoramaOfTheChosenView) {
    const std::string list = "Canvas/Scroll_view1/shared_with_list/";
    const std::string log = run_screen(
        "wait 3.5\n"
        "dump " + at("listed.json").string() + "\n"
        "tap-object " + list + "Contact 0/DeleteButton\n"
        "wait 0.3\n"
        "dump " + at("dialog.json").string() + "\n"
        "tap-object Canvas/DeleteContactDialog/Panel/Yes\n"
        "wait 1.5\n"
        "dump " + at("first_gone.json").string() + "\n"
        "tap-object " + list + "Contact 0/DeleteButton\n"
        "tap-object Canvas/DeleteContactDialog/Panel/Yes\n"
        "wait 1.5\n"
        "tap-object native_share_button\n"
        "tap-object native_contact_name\n"
        "type Bob\n"
        "tap-object NativeSendButton\n"
        "wait 3\n"
        "tap-object EmailShareButton\n"
        "tap-object email\n"
        "key Ctrl+V\n"
        "dump " + at("pasted.json").string() + "\n"
        "tap-object BackButton\n"
        "tap-object HTMLShareButton\n"
        "wait 1\n"
        "tap-object Canvas/Scroll_view2/view_list/Thumbnail 1/Preview\n"
        "tap-object html_email\n"
        "type guest@example.org\n"
        "tap-object HTMLSendButton\n"
        "tap-object HTMLSendButton\n"
        "wait 3\n"
        "dump " + at("sent.json").string() + "\n",
        26.0);
    EXPECT_EQ(log.find("script line"), std::string::npos) << log;

    EXPECT_EQ(row_labels(at("listed.json")), (std::vector<std::string> {" Smith, John", " say \"hi\"", " Zed"}));
    const auto dialog = objects_of(at("dialog.json"));
    ASSERT_TRUE(dialog.contains("Canvas/DeleteContactDialog/Panel/Message")) << read_text(at("dialog.json"));
    EXPECT_EQ(dialog.at("Canvas/DeleteContactDialog/Panel/Message")["text"]["text"], " Smith, John\n\nContinue?");
    // Gone at once, well before the next five-second refresh.
    EXPECT_EQ(row_labels(at("first_gone.json")), (std::vector<std::string> {" say \"hi\"", " Zed"}));

    // The exchanges went out with their fields in order.
    const std::string posted = read_text(fields);
    for (const char* line : {"/delete_code_generic\tsecret,project_id,contact_name\n", "/generic_share\tsecret,project_id,contact_name\n",
                             "/share_html_panorama\tsecret,project_id,view_id,email_address\n",
                             "/get_generic_shared_contacts\tsecret,project_id\n"})
        EXPECT_NE(posted.find(line), std::string::npos) << line << " in\n" << posted;

    // Both withdrawals reached the server with the names as listed; Bob got a code.
    const std::string shares = admin({"list", "shares"});
    for (const char* line : {"\tSmith, John\twithdrawn\n", "\tsay \"hi\"\twithdrawn\n", "\tZed\tlive\n"})
        EXPECT_NE(shares.find(line), std::string::npos) << line << " in\n" << shares;
    std::smatch bob;
    ASSERT_TRUE(std::regex_search(shares, bob, std::regex("([A-Za-z0-9]{6})\tcode\tproject 1\tBob\tlive\n"))) << shares;
    const std::string code = bob[1].str();

    // The share sheet put the two-line message on the clipboard; Ctrl+V pasted it into a field.
    const auto pasted = objects_of(at("pasted.json"));
    ASSERT_TRUE(pasted.contains("Canvas/email_share/email"));
    const std::string field = pasted.at("Canvas/email_share/email")["input_field"]["text"];
    EXPECT_NE(field.find(": " + code), std::string::npos) << field;
    EXPECT_EQ(log.find(code), std::string::npos) << "the share code is not logged";
    EXPECT_NE(log.find("Share (Share Via): Ombrelux Project"), std::string::npos) << log;

    // One panorama of the second view, however often send was pressed.
    EXPECT_EQ(objects_of(at("sent.json")).at("Canvas/Text_shared_with")["text"]["text"], "Choose a view: 1");
    const std::string outbox = admin({"outbox"});
    std::smatch page;
    ASSERT_TRUE(std::regex_search(outbox, page, std::regex("^1\tpanorama\tguest@example\\.org\tDune Villa\t(https://\\S+)\n$"))) << outbox;

    // Headless Chromium opens the outbox page and draws the chosen view: blue, not the red one.
#ifdef OMBRELUX_CHROMIUM
    const fs::path shot = at("page.png");
    const int status = run_with_deadline({OMBRELUX_CHROMIUM, "--no-sandbox", "--ignore-certificate-errors", "--user-data-dir=" + at("chrome").string(),
                                          "--window-size=320,240", "--virtual-time-budget=5000", "--screenshot=" + shot.string(), page[1].str()},
                                         60.0);
    ASSERT_EQ(status, 0);
    int w = 0, h = 0, channels = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> pixels(stbi_load(shot.c_str(), &w, &h, &channels, 3), stbi_image_free);
    ASSERT_TRUE(pixels);
    const unsigned char* centre = pixels.get() + (std::size_t(h / 2) * std::size_t(w) + std::size_t(w / 2)) * 3;
    EXPECT_GT(int(centre[2]), int(centre[0]) + 100) << "centre " << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
#else
    GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps installs it)";
#endif
}

TEST_F(ShareScreenEndToEnd, AnEndedSessionGoesToLoginAndPostsNothingMore) {
    ASSERT_TRUE(app({"logout"}).succeeded());
    const std::string log = run_screen("wait 7\nexpect-scene Login\n", 7.5);
    // No sign-in without a token: the first refresh goes out without a session and gets the
    // sign-in page, and the screen leaves for "Login" before asking for the code contacts.
    EXPECT_EQ(log.find("Token authentication"), std::string::npos) << log;
    EXPECT_NE(log.find("The session has ended: going to Login"), std::string::npos) << log;
    const std::string posted = read_text(fields);
    EXPECT_NE(posted.find("/get_shared_contacts\tsecret,project_id\n"), std::string::npos) << posted;
    EXPECT_EQ(posted.find("/get_generic_shared_contacts"), std::string::npos) << posted;
}

} // namespace
