// The browser in a real window under Xvfb, on a data folder synchronised from the reference
// server by the app's own commands. The folder's path holds a space and a "#": the pictures
// must still show. Each language is checked on its screenshot (pictures drawn, not the grey of
// the template) and its scene dump (titles and heading texts).

#include "tests/e2e/Processes.h"

#include "engine/core/testing.h"
#include "engine/platform/Files.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <glm/vec3.hpp>

#include <csignal>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

using Xvfb = test_support::Xvfb;

// Pixels lie row by row from the top, three bytes each and without padding. With a width of 540,
// at(40, 240) starts at byte (240 * 540 + 40) * 3 = 388920. There is no bounds check, so callers
// must keep x and y inside the picture.
struct Picture {
    int width { 0 }, height { 0 };
    std::vector<unsigned char> rgb;
    glm::ivec3 at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return { rgb[i], rgb[i + 1], rgb[i + 2] };
    }
};

// Gives nullopt when the file is missing or cannot be decoded, which the test turns into a failed
// assertion.
std::optional<Picture> read_png(const fs::path& path) {
    int w = 0, h = 0, n = 0;
    // The last argument asks for three channels whatever the file holds, which is what the stride
    // in at() relies on; n receives the file's own channel count and is not used. The deleter
    // frees the decoder's buffer on both return paths.
    std::unique_ptr<unsigned char, void (*)(void*)> data(stbi_load(path.c_str(), &w, &h, &n, 3), stbi_image_free);
    if (!data) return std::nullopt;
    Picture p { w, h, {} };
    p.rgb.assign(data.get(), data.get() + static_cast<std::size_t>(w) * h * 3);
    return p;
}

TEST(BrowserWindow, ShowsTheSynchronisedProjectsWithPicturesInEveryLanguage) {
    Xvfb x;
    if (x.display().empty()) GTEST_SKIP() << "no Xvfb";
    // The 1 replaces a DISPLAY that is already set, so the app opens its window on the virtual
    // screen and not on a developer's desktop.
    setenv("DISPLAY", x.display().c_str(), 1);  // for the app started below
    const fs::path root = engine::testing::make_temp_dir("ombrelux-browser-window");
    const fs::path data = root / "my data #1";
    std::string problem;
    auto server = e2e::ReferenceServer::start(OMBRELUX_SERVER_BINARY, root / "server", true, &problem);
    ASSERT_TRUE(server) << problem;
    const fs::path config = server->write_app_config(root / "config.toml");
    const std::vector<std::string> common { "--data-dir", data.string(), "--config", config.string(), "--deployment", "local" };
    // Takes its arguments by value and appends the shared options, so the login, the sync and each
    // browser run use the same data folder, configuration and deployment.
    const auto command = [&common](std::vector<std::string> args) {
        args.insert(args.end(), common.begin(), common.end());
        return args;
    };
    // The login comes first, since the sync works on the same data folder. The password goes
    // through standard input and needs its closing newline.
    ASSERT_EQ(e2e::run(OMBRELUX_APP_BINARY, command({ "login", "--user", server->demo_user, "--password-stdin" }),
                       server->demo_password + "\n").status, 0);
    ASSERT_EQ(e2e::run(OMBRELUX_APP_BINARY, command({ "sync" })).status, 0);

    struct Case { const char* language; const char* heading; };
    for (const Case& c : { Case { "English", " Featured" }, Case { "French", " À la une" }, Case { "Chinese", " 精选项目" } }) {
        SCOPED_TRACE(c.language);
        // Written anew before each run, so that the app starts in this language whatever the
        // previous run left in the file.
        ASSERT_TRUE(engine::write_file_atomic(data / "preferences.toml",
                                              "isFirstTime = 1\nLanguage = \"" + std::string(c.language) + "\"\nMenuState = 0\n"));
        const fs::path shot = root / (std::string(c.language) + ".png");
        const fs::path dump = root / (std::string(c.language) + ".json");
        const fs::path script = root / "browser.script";
        // One run takes both the screenshot and the dump, so the pixels and the texts checked
        // below come from the same screen.
        ASSERT_TRUE(engine::write_file_atomic(script, "wait 1.5\nexpect-scene MainGUI\nscreenshot " + shot.string() +
                                                          "\ndump " + dump.string() + "\n"));
        const e2e::Finished r = e2e::run(OMBRELUX_APP_BINARY, command({ "--script", script.string() }));
        ASSERT_EQ(r.status, 0) << r.err;

        // A missing dump becomes an empty text, so the searches below fail as ordinary
        // expectations.
        const std::string scene = engine::read_file(dump).value_or("");
        EXPECT_NE(scene.find("\"text\":\"" + std::string(c.heading) + "\""), std::string::npos);
        std::size_t pictures = 0;
        // Counts the occurrences by resuming one character after each hit.
        for (std::size_t at = scene.find("\"sprite\":\"face0.jpg\""); at != std::string::npos;
             at = scene.find("\"sprite\":\"face0.jpg\"", at + 1))
            ++pictures;
        EXPECT_EQ(pictures, 3u) << "each sample's thumbnail shows its face0";
        for (const char* title : { "Harbour Gallery", "Mountain Chalet", "City Atrium" })
            EXPECT_NE(scene.find(std::string("\"text\":\"") + title + "\""), std::string::npos) << title;

        // The first card's preview (canvas 540 x 960 in the window): the face, not the
        // template's grey, and not blank.
        const std::optional<Picture> picture = read_png(shot);
        ASSERT_TRUE(picture);
        // The sampled area below is given in fixed pixels, so it only means something at this
        // width.
        ASSERT_EQ(picture->width, 540);
        int grey = 0, pictured = 0;
        // Samples 19 rows by 20 columns, 380 points in all. With no grey point allowed, more than
        // 300 pictured ones leave room for at most 79 pure white ones.
        for (int y = 240; y < 430; y += 10)
            for (int px = 40; px < 240; px += 10) {
                const glm::ivec3 p = picture->at(px, y);
                if (p == glm::ivec3(0xC9, 0xD1, 0xDB)) ++grey;
                else if (p != glm::ivec3(255, 255, 255)) ++pictured;
            }
        EXPECT_EQ(grey, 0) << "the picture replaced the template's";
        EXPECT_GT(pictured, 300);
    }
    // The error_code overload keeps a failed clean-up from throwing out of a test that has passed.
    std::error_code ec;
    fs::remove_all(root, ec);
}

} // namespace
