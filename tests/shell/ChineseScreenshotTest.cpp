// The language screen in Chinese, drawn in a real window under Xvfb: with the CJK font the
// glyphs are drawn; without it the same screen shows fallback marks. The two pictures must differ
// where the Chinese caption is.
#include "engine/core/testing.h"
#include "engine/platform/Files.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

using Xvfb = test_support::Xvfb;

// Three bytes a pixel, rows one after another with no padding. at() does not check its bounds:
// with a width of 540, pixel (2, 1) starts at byte (540 + 2) * 3 = 1626.
struct Picture {
    int width { 0 };
    int height { 0 };
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[std::size_t((y * width + x) * 3)]; }
};

// Asking for three channels makes the decoder convert the file to RGB, so the step of three in
// at() holds even for a picture with alpha. A file that is missing or does not decode gives
// nullopt.
std::optional<Picture> load_png(const fs::path& file) {
    Picture p;
    int channels = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> data(stbi_load(file.c_str(), &p.width, &p.height, &channels, 3), stbi_image_free);
    if (!data) return std::nullopt;
    p.rgb.assign(data.get(), data.get() + std::size_t(p.width) * std::size_t(p.height) * 3);
    return p;
}

struct Shot {
    std::optional<Picture> picture;
    std::string log;
    int caption[4] { 0, 0, 0, 0 };  // x, y, w, h of the OK caption, from the dump
};

// Runs the app once, waits for it to exit and collects its picture, log and caption rect. Each
// name has its own data folder, so the two runs share no preferences.
Shot shoot(const std::string& display, const fs::path& dir, const std::string& name, bool with_cjk) {
    const fs::path data = dir / ("data-" + name);
    fs::create_directories(data);
    EXPECT_TRUE(engine::write_file_atomic(data / "preferences.toml", "isFirstTime = 1\nLanguage = 'Chinese'\n").has_value());
    const fs::path png = dir / (name + ".png");
    const fs::path dump = dir / (name + ".json");
    const fs::path script = dir / (name + ".txt");
    // The dump and the screenshot follow each other with no frames command between, so the rect
    // describes the layout in the picture.
    EXPECT_TRUE(engine::write_file_atomic(script, "frames 10\ndump " + dump.string() + "\nscreenshot " + png.string() + "\nframes 3\n").has_value());
    // The fallback run points the font variable at a file that does not exist. Standard error goes
    // to the log file, where the test looks for the app's messages.
    const std::string command = std::string("DISPLAY=") + display + (with_cjk ? "" : " OMBRELUX_CJK_FONT=/nonexistent/cjk.ttc") +
                                " " + OMBRELUX_BINARY + " --seconds 30 --data-dir '" + data.string() +
                                "' --scene choose_language --script '" + script.string() + "' 2>'" + (dir / (name + ".log")).string() + "'";
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed run
    // the shot holds whatever could be read.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Shot shot;
    shot.log = engine::read_file(dir / (name + ".log")).value_or("");
    shot.picture = load_png(png);
    const std::string json = engine::read_file(dump).value_or("");
    const std::size_t at = json.find("\"path\":\"Canvas/OK/Text\"");
    // The search starts at the caption's path and takes the first rect after it, so the dump must
    // write path before rect. If either is missing the rect stays zero and the width check in the
    // test fails.
    const std::size_t rect = json.find("\"rect\":", at);
    if (at != std::string::npos && rect != std::string::npos)
        std::sscanf(json.c_str() + rect, "\"rect\":{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d}", &shot.caption[0], &shot.caption[1],
                    &shot.caption[2], &shot.caption[3]);
    return shot;
}

TEST(ChineseScreenshot, LanguageScreenDrawsChineseGlyphsNotFallbackMarks) {
    Xvfb xvfb;
    ASSERT_FALSE(xvfb.display().empty()) << "Xvfb could not start (scripts/install-deps installs xvfb)";
    const fs::path dir = engine::testing::make_temp_dir("ombrelux-cjk-shot");
    const Shot glyphs = shoot(xvfb.display(), dir, "cjk", true);
    if (!glyphs.picture && glyphs.log.find("no renderer in this run") != std::string::npos)
        GTEST_SKIP() << "this build of the app has no renderer attached yet";
    const Shot marks = shoot(xvfb.display(), dir, "fallback", false);
    ASSERT_TRUE(glyphs.picture && marks.picture) << glyphs.log << marks.log;
    EXPECT_NE(marks.log.find("No font for Chinese found"), std::string::npos) << marks.log;
    ASSERT_EQ(glyphs.picture->width, marks.picture->width);
    ASSERT_EQ(glyphs.picture->height, marks.picture->height);
    const int x0 = glyphs.caption[0], y0 = glyphs.caption[1], w = glyphs.caption[2], h = glyphs.caption[3];
    ASSERT_GT(w, 0) << "the dump gives the caption's rect";
    ASSERT_LE(x0 + w, glyphs.picture->width);
    ASSERT_LE(y0 + h, glyphs.picture->height);
    // Light pixels of the white caption on the orange button, and pixels that differ between the two.
    int ink = 0, differ = 0, outside_differ = 0;
    for (int y = 0; y < glyphs.picture->height; ++y)
        for (int x = 0; x < glyphs.picture->width; ++x) {
            const unsigned char* a = glyphs.picture->at(x, y);
            const unsigned char* b = marks.picture->at(x, y);
            // The three channel differences are summed: 32 in each channel gives 96 and does not
            // count, 33 in each gives 99 and does.
            const bool changed = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 96;
            const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
            if (inside && a[0] > 230 && a[1] > 230 && a[2] > 230) ++ink;
            if (inside && changed) ++differ;
            // Changes above or beside the button are not counted, nor is the row at y0 + h itself.
            if (!inside && changed && y > y0 + h) ++outside_differ;  // below the button: nothing Chinese there
        }
    EXPECT_GT(ink, 80) << "the caption was drawn";
    EXPECT_GT(differ, 80) << "the CJK glyphs differ from the fallback marks";
    EXPECT_EQ(outside_differ, 0) << "only the Chinese texts change";
    // A failed ASSERT returns before this, which leaves the pictures and logs in the folder.
    fs::remove_all(dir);
}

} // namespace
