// A user's journeys through the real app, one test each: the `ombrelux` binary in a window on an
// Xvfb of the test's own, against the seeded reference server on loopback, driven by scripts.
// Each journey checks what the screens said (scene dumps) and compares its last screenshot with
// what the screen must show: the generated room's colours in the viewer, the dumped texts drawn
// in their colour where the dump puts them elsewhere.

#include "tests/e2e/Processes.h"
#include "tests/viewer/RoomPixels.h"

#include "engine/core/Transform.h"
#include "engine/gfx/Image.h"
#include "engine/platform/Files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Drives the app binary through scripts and judges each run by what it left on disk. A test
// prepares the device folder (language, perhaps a headless sign-in and sync), then hands a script
// to `play`, which runs the app and leaves JSON scene dumps, a log and a last screenshot in the
// journey's folder. The helpers look up objects and texts in a dump by path, and compare the
// screenshot with the dump or with a generated room. A dump compared with the screenshot must
// therefore be taken at the script's end, when both show the same state.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The object at `path` in a scene dump (the first active one when clones share the path), or null.
json object_at(const json& dump, const std::string& path) {
    json first = nullptr;
    for (const auto& o : dump["objects"])
        if (o["path"] == path) {
            if (o["active"].get<bool>()) return o;
            // An inactive match is only a fallback, so a non-null result does not mean the object
            // is active; callers test that themselves.
            if (first.is_null()) first = o;
        }
    return first;
}

bool active(const json& dump, const std::string& path) {
    // A path the dump lacks gives false as well, so a false here does not tell a missing object
    // from an inactive one.
    const json o = object_at(dump, path);
    return !o.is_null() && o["active"].get<bool>();
}

// The text an active, enabled Text at `path` shows, else "".
std::string shown_text(const json& dump, const std::string& path) {
    const json o = object_at(dump, path);
    // The order matters: `o` is const, and reading a missing key of a const json is undefined, so
    // `contains` has to come before `o["text"]`.
    if (o.is_null() || !o["active"].get<bool>() || !o.contains("text") || !o["text"]["enabled"].get<bool>()) return {};
    return o["text"]["text"].get<std::string>();
}

// The texts of every active object at `path` (clones share their template's path).
std::vector<std::string> texts_at(const json& dump, const std::string& path) {
    // Unlike shown_text, this keeps disabled and empty texts, and in the dump's order. The delete
    // journey compares the sizes of two such lists.
    std::vector<std::string> out;
    for (const auto& o : dump["objects"])
        if (o["path"] == path && o["active"].get<bool>() && o.contains("text")) out.push_back(o["text"]["text"].get<std::string>());
    return out;
}

// The path of the first active text holding `fragment`, or "".
std::string path_showing(const json& dump, const std::string& fragment) {
    // Matches part of the text, for messages whose place on the screen the test does not want to
    // fix.
    for (const auto& o : dump["objects"])
        if (o["active"].get<bool>() && o.contains("text") && o["text"]["text"].get<std::string>().find(fragment) != std::string::npos)
            return o["path"];
    return {};
}

int active_count(const json& dump, const std::string& path) {
    int n = 0;
    for (const auto& o : dump["objects"]) n += o["path"] == path && o["active"].get<bool>();
    return n;
}

bool has(const std::vector<std::string>& all, const std::string& one) { return std::find(all.begin(), all.end(), one) != all.end(); }

// Every active text the dump holds, for messages.
std::string all_texts(const json& dump) {
    // Each text becomes one line, such as `Canvas/StatusText = "Hello"`. Tests also search this
    // string for headings and for the progress line, so changing its form can break more than
    // messages.
    std::string out;
    for (const auto& o : dump["objects"])
        if (o["active"].get<bool>() && o.contains("text") && !o["text"]["text"].get<std::string>().empty())
            out += o["path"].get<std::string>() + " = \"" + o["text"]["text"].get<std::string>() + "\"\n";
    return out;
}

const std::uint8_t* pixel(const engine::gfx::Image& shot, int x, int y) {
    // Four bytes a pixel, rows without padding: in a shot 100 wide, x 5 and y 2 start at byte (2 *
    // 100 + 5) * 4 = 820. Nothing is checked here, so callers keep x and y inside the image.
    return shot.pixels->data() + (static_cast<std::size_t>(y) * shot.width + x) * 4;
}

// How many pixels inside the dumped rect of the Text at `path` have its dumped colour: the
// glyphs the screenshot really shows there.
int text_pixels(const engine::gfx::Image& shot, const json& dump, const std::string& path) {
    const json o = object_at(dump, path);
    // -1 means there was nothing to measure, while 0 means the place was searched and the colour
    // not found. Both fail the "more than 15" check in expect_drawn.
    if (o.is_null() || o["rect"].is_null() || !o.contains("text")) return -1;
    const std::string colour = o["text"]["color"];  // "#RRGGBBAA"
    // Each channel is two hex digits after the '#', so "#2E3E52FF" gives 46, 62 and 82. The alpha
    // digits are not read.
    const int r = std::stoi(colour.substr(1, 2), nullptr, 16), g = std::stoi(colour.substr(3, 2), nullptr, 16),
              b = std::stoi(colour.substr(5, 2), nullptr, 16);
    const json& rect = o["rect"];
    // The rect is cut to the screenshot, since pixel() does not check its arguments. A rect wholly
    // outside leaves an empty loop and a count of 0. Edges are truncated: x 10.6 with w 20 covers
    // columns 10 to 29.
    const int x0 = std::max(0, int(rect["x"].get<double>())), y0 = std::max(0, int(rect["y"].get<double>()));
    const int x1 = std::min(shot.width, int(rect["x"].get<double>() + rect["w"].get<double>()));
    const int y1 = std::min(shot.height, int(rect["y"].get<double>() + rect["h"].get<double>()));
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = pixel(shot, x, y);
            // Each channel may be off by 24, so slightly blended glyph pixels still count, while
            // those mixed further with the background drop out.
            n += std::abs(p[0] - r) <= 24 && std::abs(p[1] - g) <= 24 && std::abs(p[2] - b) <= 24;
        }
    return n;
}

// The demo's projects as the reference server seeds them: the generator's seed of the first
// view, its label and how many views (each next view has the next seed).
struct DemoProject {
    std::string name;
    std::uint32_t seed;
    int views;
};
// These values have to follow the server's seeding. A seed alone does not name a project:
// Riverside Loft uses 11 to 13 and Garden Pavilion 12 and 13, which is why the name goes along
// with the seed when a room is built.
const std::vector<DemoProject> demo_projects {
    { "Riverside Loft", 11, 3 }, { "Garden Pavilion", 12, 2 }, { "Harbour Gallery", 21, 3 },
    { "Mountain Chalet", 22, 2 }, { "City Atrium", 23, 2 },      { "Lake House", 31, 2 },
};

// Which room of `project` the viewer's screenshot shows, judged at the camera the dump names:
// the best match's report, with every checked pixel expected to match.
viewer_test::PixelReport best_room(const engine::gfx::Image& shot, const json& dump, const DemoProject& project) {
    // Needs a dump taken in the viewer: the rotation and field of view read below come from this
    // object, and the expected pixels depend on both.
    const json camera = object_at(dump, "Player/Main Camera");
    const auto& e = camera["rotation"];
    const glm::quat rotation = engine::euler_to_quat({ e[0].get<float>(), e[1].get<float>(), e[2].get<float>() });
    const float fov = camera["camera"]["field_of_view"].get<float>();
    viewer_test::PixelReport best;
    // Larger than any real count, so the first room compared replaces this empty report.
    best.mismatched = 1 << 30;
    for (int i = 0; i < project.views; ++i) {
        const tools::SyntheticRoom room(project.seed + i, project.name);
        auto report = viewer_test::compare_with_room(shot, rotation, fov, room, 8, 10, 24, 100);
        // Fewest mismatches win, and a tie goes to the room with more pixels checked. With 0 of 50
        // wrong for one view and 0 of 5000 for another, the second is kept, so a view that was
        // hardly compared cannot hide a well-tested one.
        if (report.mismatched < best.mismatched || (report.mismatched == best.mismatched && report.checked > best.checked)) best = report;
    }
    return best;
}

const DemoProject& project_named(const std::string& name) {
    for (const DemoProject& p : demo_projects)
        if (p.name == name) return p;
    // A misspelt name in a test ends it with a failure here instead of comparing the shot with
    // some other room.
    throw std::runtime_error("no demo project " + name);
}

// Gives each test a world of its own. SetUp starts it, the helpers work on its device folder
// through the members below, and TearDown keeps the evidence of a failed test before letting the
// world go.
class Journeys : public ::testing::Test {
protected:
    void SetUp() override {
        m_world.emplace(OMBRELUX_SERVER_BINARY, "ombrelux journey ", "device");
        // A failure here makes GoogleTest skip the test's body but still call TearDown. m_dir is
        // then an empty path, which the directory iterator there reports through `ec`, so nothing
        // is copied.
        ASSERT_TRUE(m_world->problem.empty()) << m_world->problem;
        m_dir = m_world->dir;
        m_config = m_world->config;
        m_device = m_world->device;
        // Nothing of the user's own configuration or server data leaks in.
        ::setenv("XDG_CONFIG_HOME", (m_dir / "config-home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_dir / "data-home").c_str(), 1);
    }
    void TearDown() override {
        if (HasFailure()) {
            std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            // Parameterised tests have names ending in, say, "/French". The slash would make a
            // subfolder of the kept folder's name.
            std::replace(name.begin(), name.end(), '/', '-');
            const fs::path kept = fs::temp_directory_path() / ("ombrelux-journey-" + name);
            std::error_code ec;
            // Clears what an earlier failure of the same test left, so old dumps do not mix with
            // the new ones.
            fs::remove_all(kept, ec);
            fs::create_directories(kept, ec);
            // Takes only the files directly in the folder: the script, log, dumps and screenshot.
            // The device folder below it is not kept. It must run before the world is reset.
            for (const auto& entry : fs::directory_iterator(m_dir, ec))
                if (entry.is_regular_file()) fs::copy_file(entry.path(), kept / entry.path().filename(), ec);
        }
        m_world.reset();
    }

    void set_language(const std::string& language) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // any app starts. Journeys that write it begin in the browser; FirstStartJourney leaves it
        // out and meets the language choice.
        std::ofstream(m_device / "preferences.toml") << "isFirstTime = 1\nLanguage = \"" << language << "\"\nMenuState = 0\n";
    }
    // A headless command of the app on this device.
    e2e::Finished command(std::vector<std::string> args, const std::string& input = "") {
        // The shared options go after the caller's arguments, because the subcommand, such as
        // "sync", has to stay first.
        for (const char* a : { "--data-dir", m_device.c_str(), "--config", m_config.c_str(), "--deployment", "local" })
            args.push_back(a);
        return e2e::run(OMBRELUX_APP_BINARY, args, input);
    }
    void sign_in_and_sync() {
        // The password goes in through standard input, ended by a newline. These ASSERTs only
        // leave this helper: after a failure the calling test goes on, already marked as failed.
        ASSERT_EQ(command({ "login", "--user", m_world->server->demo_user, "--password-stdin" }, m_world->server->demo_password + "\n").status, 0);
        ASSERT_EQ(command({ "sync" }).status, 0);
        // Fetching the shared project by its code is what gives this device a third category
        // besides the samples and the user's own projects.
        ASSERT_EQ(command({ "get-code", m_world->server->demo_code }).status, 0);
    }
    // Runs the app in a window with `script` (every "~/" in it becomes this journey's folder);
    // the script's last screenshot is taken after it by the app itself.
    e2e::Finished play(std::string script, std::vector<std::string> extra = {}) {
        const std::string folder = m_dir.string() + "/";
        // The search resumes behind the inserted folder, so a temporary path that itself held "~/"
        // would not be replaced again without end. The replacement covers the whole script, typed
        // text included.
        for (std::size_t at = script.find("~/"); at != std::string::npos; at = script.find("~/", at + folder.size()))
            script.replace(at, 2, folder);
        // The same script and screenshot names serve every run, so a test has to read its results
        // before it calls play again.
        const fs::path file = m_dir / "script.txt";
        std::ofstream(file) << script;
        std::vector<std::string> args { "--data-dir", m_device.string(), "--config", m_config.string(), "--deployment", "local",
                                        "--script", file.string(), "--log", (m_dir / "app.log").string(), "--screenshot",
                                        (m_dir / "last.png").string() };
        // Extra options come last. The offline journey uses them to start directly in the viewer
        // on a given project.
        args.insert(args.end(), extra.begin(), extra.end());
        auto finished = e2e::run(OMBRELUX_APP_BINARY, args);
        m_log = read(m_dir / "app.log");
        // What went wrong in the script, first in a failure's message.
        std::string steps;
        // A last line without a newline is still taken whole: find gives npos, and the huge length
        // that results makes substr stop at the end of the log.
        for (std::size_t at = m_log.find("script line "); at != std::string::npos; at = m_log.find("script line ", at + 1))
            steps += m_log.substr(at, m_log.find('\n', at) - at) + "\n";
        // Only the last 4000 characters of the error output are kept, and the subtraction runs
        // only when there are more, as it would otherwise wrap around.
        finished.err = steps + finished.err.substr(finished.err.size() > 4000 ? finished.err.size() - 4000 : 0);
        return finished;
    }
    // A dump the script never reached reads as an empty string, which json::parse rejects with an
    // exception, so the test fails instead of going on with empty data.
    json dump(const std::string& name) { return json::parse(read(m_dir / name)); }
    engine::gfx::Image last_screenshot() {
        auto bytes = engine::read_file(m_dir / "last.png");
        // A missing or undecodable screenshot becomes an empty Image, whose `pixels` is null.
        // Tests have to check that before touching a pixel; expect_drawn and expect_room do so
        // first.
        if (!bytes) return {};
        auto image = engine::gfx::decode_image(*bytes);
        return image ? std::move(*image) : engine::gfx::Image {};
    }
    // The last screenshot shows the dumped text at `path`, in its colour, where the dump says.
    void expect_drawn(const engine::gfx::Image& shot, const json& dump, const std::string& path) {
        ASSERT_TRUE(shot.pixels) << "no screenshot";
        EXPECT_FALSE(shown_text(dump, path).empty()) << path << " shows nothing; the screen has\n" << all_texts(dump);
        EXPECT_GT(text_pixels(shot, dump, path), 15) << "the screenshot does not show \"" << shown_text(dump, path) << "\" at " << path;
    }
    // The last screenshot is the viewer on `project`, with the room at the dumped camera.
    void expect_room(const engine::gfx::Image& shot, const json& dump, const std::string& project) {
        ASSERT_TRUE(shot.pixels) << "no screenshot";
        const auto report = best_room(shot, dump, project_named(project));
        // Without this, a comparison that found almost nothing to check would pass with zero
        // mismatches.
        EXPECT_GT(report.checked, 3000);
        EXPECT_EQ(report.mismatched, 0) << report.first_mismatch;
    }

    fs::path m_dir;
    std::optional<e2e::WindowWorld> m_world;
    // Not fixed after SetUp: the sync journey points it at a slower route to the server, and both
    // command and play pick up the change.
    fs::path m_config;
    fs::path m_device;
    std::string m_log;
};

// All thumbnail titles share this path, so texts_at lists the projects shown and expect_drawn
// checks the first active one.
const std::string titles = "Canvas/Scroll View/Content/Thumbnail/Title";
// One active toggle for each category on offer: two after a plain sign-in (samples and own
// projects), three once a share code has been entered too.
const std::string dots = "Canvas/Swipe Toggle Bar/Toggle";

// First start, in each language: the language choice, then the browser speaking it.
struct FirstStart {
    const char* language;
    const char* item;     // the dropdown entry
    const char* heading;  // the browser's heading for the samples
};

void PrintTo(const FirstStart& c, std::ostream* os) { *os << c.language; }

// Journeys already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class FirstStartJourney : public Journeys, public ::testing::WithParamInterface<FirstStart> {};

TEST_P(FirstStartJourney, TheLanguageChoiceLeadsToTheBrowserInThatLanguage) {
    const FirstStart& c = GetParam();
    // No preferences are written beforehand, which is why the app opens on the language choice.
    // The entry is tapped by its object name, which holds the language's own spelling.
    const auto run = play("frames 2\n"
                          "expect-scene choose_language\n"
                          "dump ~/choice.json\n"
                          "tap-object Dropdown\n"
                          "frames 2\n"
                          "tap-object " + std::string(c.item) + "\n"
                          "tap-object OK\n"
                          "wait 2\n"
                          "expect-scene MainGUI\n"
                          "dump ~/browser.json\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dump("choice.json")["scene"], "choose_language");
    const json browser = dump("browser.json");
    EXPECT_EQ(browser["preferences"]["Language"], c.language);
    EXPECT_NE(all_texts(browser).find(c.heading), std::string::npos) << all_texts(browser);
    EXPECT_TRUE(has(texts_at(browser, titles), "Harbour Gallery")) << "the samples arrived on the first start";
    const auto shot = last_screenshot();
    // Goes through all matching texts, not just the first, so each active text with the heading
    // must really be drawn. If there is none, the search in all_texts above has already failed.
    for (const auto& o : browser["objects"])
        if (o["active"].get<bool>() && o.contains("text") && o["text"]["text"].get<std::string>().find(c.heading) != std::string::npos)
            expect_drawn(shot, browser, o["path"]);
    expect_drawn(shot, browser, titles);
}

INSTANTIATE_TEST_SUITE_P(Languages, FirstStartJourney,
                         ::testing::Values(FirstStart { "English", "Item 0: English", "Featured" },
                                           FirstStart { "French", "Item 2: Français", "À la une" },
                                           FirstStart { "Chinese", "Item 1: 中文", "精选项目" }),
                         [](const auto& info) { return std::string(info.param.language); });

} // namespace

namespace {

// The browser's first card (the first featured sample) opened from its context menu.
const std::string open_first_sample = "wait 2\n"
                                      "tap 140 330\n"
                                      "wait 0.7\n"
                                      "tap-object Open\n"
                                      "wait 1.5\n"
                                      "expect-scene RenderVR\n"
                                      "frames 5\n";

TEST_F(Journeys, OpenAFeaturedSampleFromTheBrowser) {
    set_language("English");
    const auto run = play(open_first_sample + "dump ~/viewer.json\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const json viewer = dump("viewer.json");
    EXPECT_EQ(viewer["viewer"]["views"], 3);
    // The index counts from 0. It is checked on its own because expect_room accepts any view of
    // the project.
    EXPECT_EQ(viewer["viewer"]["view_index"], 0);
    expect_room(last_screenshot(), viewer, "Harbour Gallery");
}

TEST_F(Journeys, LookAroundByDragging) {
    set_language("English");
    const auto run = play(open_first_sample + "dump ~/before.json\n"
                                              "drag 600 300 380 200 0.5\n"
                                              "frames 3\n"
                                              "dump ~/after.json\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const json before = object_at(dump("before.json"), "Player/Main Camera")["rotation"];
    const json after_dump = dump("after.json");
    const json after = object_at(after_dump, "Player/Main Camera")["rotation"];
    // That the angles changed proves only half. The room check below uses the new camera, so it
    // fails if the picture did not turn with the dumped rotation.
    EXPECT_NE(before, after) << "the drag turned the camera";
    expect_room(last_screenshot(), after_dump, "Harbour Gallery");
}

TEST_F(Journeys, ZoomWithTheWheelWithinItsLimits) {
    set_language("English");
    const auto run = play(open_first_sample + "wheel 3\n"
                                              "frames 2\n"
                                              "dump ~/closer.json\n"
                                              "wheel 40\n"
                                              "frames 2\n"
                                              "dump ~/closest.json\n"
                                              "wheel -2\n"
                                              "frames 3\n"
                                              "dump ~/zoomed.json\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto fov = [&](const char* name) { return object_at(dump(name), "Player/Main Camera")["camera"]["field_of_view"].get<float>(); };
    // The three values fit five degrees a notch: three notches from 60 give 45, forty more would
    // go far below zero but stop at 30, and two back give 40. The last step also shows that the
    // overshoot is not stored, or the view would still be stuck at 30.
    EXPECT_FLOAT_EQ(fov("closer.json"), 45.0f);
    EXPECT_FLOAT_EQ(fov("closest.json"), 30.0f);
    EXPECT_FLOAT_EQ(fov("zoomed.json"), 40.0f);
    expect_room(last_screenshot(), dump("zoomed.json"), "Harbour Gallery");
}

// Pixels of the floor menu's buttons colour in one eye: how many, and their mean column.
std::pair<int, double> panel_pixels(const engine::gfx::Image& shot, int x0, int x1) {
    int count = 0;
    double sum = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = pixel(shot, x, y);
            if (std::abs(p[0] - 0x2E) < 8 && std::abs(p[1] - 0x3E) < 8 && std::abs(p[2] - 0x52) < 8) {
                ++count;
                // Counted from the eye's own left edge, so both halves can be compared: column 700
                // in an eye that starts at 640 adds 60.
                sum += x - x0;
            }
        }
    // Without a match the mean is 0 and not a division by zero. Two empty eyes would thus agree on
    // the place, which is why the test also demands a count from each.
    return { count, count ? sum / count : 0.0 };
}

TEST_F(Journeys, VrModeAndItsFloorMenu) {
    set_language("English");
    // The gyro step must come before Return, because Return presses whatever lies under the gaze,
    // and the menu is on the floor.
    const auto run = play(open_first_sample + "key V\n"
                                              "wait 1.5\n"
                                              "frames 10\n"
                                              "gyro 28 0 0\n"
                                              "frames 5\n"
                                              "dump ~/vr.json\n"
                                              "key Return\n"
                                              "frames 3\n"
                                              "dump ~/pressed.json\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const json vr = dump("vr.json");
    EXPECT_EQ(vr["viewer"]["vr_mode"], true);
    EXPECT_EQ(vr["vr"]["stereo"], true);
    EXPECT_TRUE(active(vr, "Player/Floor_Canvas"));
    EXPECT_EQ(dump("pressed.json")["viewer"]["slide_show"], true) << "Return pressed the button under the gaze";
    const auto shot = last_screenshot();
    ASSERT_TRUE(shot.pixels);
    // Each eye has one half of the window, so the same menu is looked for on both sides of the
    // middle column.
    const int eye = shot.width / 2;
    const auto [left_count, left_x] = panel_pixels(shot, 0, eye);
    const auto [right_count, right_x] = panel_pixels(shot, eye, shot.width);
    EXPECT_GT(left_count, 2000) << "the floor menu is in the left eye";
    EXPECT_GT(right_count, 2000) << "and in the right eye";
    // The columns need not be equal, since the two eyes see the menu from slightly different
    // points; 20 pixels leaves room for that.
    EXPECT_NEAR(left_x, right_x, 20.0) << "at the same place";
}

TEST_F(Journeys, ASlideShowStepsToTheNextView) {
    set_language("English");
    const auto run = play(open_first_sample + "key S\n"
                                              "frames 2\n"
                                              "dump ~/started.json\n"
                                              "wait 12.5\n"
                                              "frames 5\n"
                                              "dump ~/stepped.json\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dump("started.json")["viewer"]["slide_show"], true);
    const json stepped = dump("stepped.json");
    // The wait has to cover one step but not two: with three views, a second step would show index
    // 2. Changing the slide show's pace means changing the wait as well.
    EXPECT_EQ(stepped["viewer"]["view_index"], 1);
    expect_room(last_screenshot(), stepped, "Harbour Gallery");
}

} // namespace

namespace {

// Builds script lines for a start in the browser and ends back there. Tab moves from the name to
// the password and Return submits. Both values are pasted into one script line each, so neither
// may hold a line break.
const std::string sign_in_from_the_side_menu(const std::string& user, const std::string& password) {
    return "wait 1\n"
           "tap-object Hamburger\n"
           "frames 2\n"
           "tap-object SignIn\n"
           "frames 3\n"
           "expect-scene Login\n"
           "tap-object InputField_username\n"
           "type " + user + "\n"
           "key Tab\n"
           "type " + password + "\n"
           "key Return\n"
           "wait 1.5\n"
           "expect-scene MainGUI\n";
}
// Moves one category along, whichever comes next. Used twice it reaches the shared projects, and
// for a device without a sign-in a single use does, since there are no own projects between.
const std::string to_own_projects = "drag 480 600 60 600 0.3\nwait 1.5\n";

TEST_F(Journeys, SignInFromTheSideMenuBringsTheOwnProjects) {
    set_language("English");
    const auto run = play(sign_in_from_the_side_menu(m_world->server->demo_user, m_world->server->demo_password) + "wait 4\n" + to_own_projects +
                          "dump ~/own.json\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string token = read(m_device / "token.cookie");
    EXPECT_FALSE(token.empty());
    // "NULL" is what the file holds after signing out, so a file that is merely not empty would
    // not prove a sign-in.
    EXPECT_NE(token, "NULL");
    const json own = dump("own.json");
    const auto shown = texts_at(own, titles);
    EXPECT_TRUE(has(shown, "Riverside Loft") && has(shown, "Garden Pavilion")) << all_texts(own);
    EXPECT_EQ(active_count(own, dots), 2);
    expect_drawn(last_screenshot(), own, titles);
}

// The status line at the bottom counts the views while they arrive over a slow link.
TEST_F(Journeys, SyncShowsItsProgressAndEnds) {
    // Signing in uses the direct route; only the windowed run below goes through the slow link.
    ASSERT_EQ(command({ "login", "--user", m_world->server->demo_user, "--password-stdin" }, m_world->server->demo_password + "\n").status, 0);
    e2e::SlowLink link(m_world->server->port(), std::chrono::milliseconds(25));
    // play reads m_config when it starts, so the swap has to come first. `link` is a local that
    // must live until the run is over.
    m_config = m_world->server->write_app_config(m_dir / "slow.toml", link.port());
    set_language("English");
    std::string script = "frames 2\n";
    // Sixteen dumps half a second apart sample about eight seconds. A much faster or slower link
    // could leave fewer than two with a count, or none after the end.
    for (int i = 0; i < 16; ++i) script += "wait 0.5\ndump ~/progress" + std::to_string(i) + ".json\n";
    script += "wait 2\n" + to_own_projects + "dump ~/own.json\n";
    const auto run = play(script);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::regex counting("Getting projects · ([0-9]+) of ([0-9]+) views");
    std::vector<int> done;
    bool ended = false;
    for (int i = 0; i < 16; ++i) {
        const std::string texts = all_texts(dump("progress" + std::to_string(i) + ".json"));
        std::smatch m;
        if (std::regex_search(texts, m, counting)) {
            done.push_back(std::stoi(m[1]));
            EXPECT_LE(done.back(), std::stoi(m[2]));
        } else if (!done.empty() && texts.find("Getting projects") == std::string::npos) {
            ended = true;
        }
    }
    ASSERT_GE(done.size(), 2u) << "the progress was shown while the views arrived";
    // Compares just the first and last counts: 1, 3, 5 passes because 1 < 5. It needs two samples,
    // hence the ASSERT before it.
    EXPECT_LT(done.front(), done.back()) << "and counted up";
    EXPECT_TRUE(ended) << "the line went when the sync finished";
    const json own = dump("own.json");
    EXPECT_TRUE(has(texts_at(own, titles), "Riverside Loft")) << all_texts(own);
    expect_drawn(last_screenshot(), own, titles);
}

// Swiping through the three categories of a signed-in user who entered a code.
TEST_F(Journeys, BrowseTheThreeCategories) {
    sign_in_and_sync();
    set_language("French");
    const auto run = play("wait 3\n"
                          "dump ~/samples.json\n" + to_own_projects + "dump ~/own.json\n" + to_own_projects +
                          "dump ~/shared.json\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const json samples = dump("samples.json"), own = dump("own.json"), shared = dump("shared.json");
    // Samples, own and shared: the last is there because sign_in_and_sync also enters the share
    // code.
    EXPECT_EQ(active_count(samples, dots), 3);
    EXPECT_TRUE(has(texts_at(samples, titles), "Harbour Gallery")) << all_texts(samples);
    EXPECT_TRUE(has(texts_at(own, titles), "Garden Pavilion")) << all_texts(own);
    EXPECT_TRUE(has(texts_at(shared, titles), "Lake House")) << all_texts(shared);
    expect_drawn(last_screenshot(), shared, titles);
}

TEST_F(Journeys, EnterAShareCodeFromTheSideMenu) {
    set_language("English");
    // Nobody signs in here, so the shared projects follow the samples directly and one swipe
    // reaches them.
    const auto run = play("wait 1\n"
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
                          "wait 2\n" + to_own_projects + "dump ~/shared.json\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // The project lands in a folder named after the code, which shows that it was stored on the
    // device and not just displayed.
    EXPECT_TRUE(fs::is_directory(m_device / "shared" / m_world->server->demo_code));
    const json shared = dump("shared.json");
    EXPECT_TRUE(has(texts_at(shared, titles), "Lake House")) << all_texts(shared);
    expect_drawn(last_screenshot(), shared, titles);
}

TEST_F(Journeys, DeleteAnOwnProject) {
    sign_in_and_sync();
    set_language("English");
    const auto run = play("wait 3\n" + to_own_projects + "dump ~/own.json\n"
                          "tap 140 330\n"
                          "wait 0.7\n"
                          "tap-object Delete\n"
                          "frames 2\n"
                          "dump ~/dialog.json\n"
                          "tap-object Yes\n"
                          "wait 1\n"
                          "dump ~/deleted.json\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto before = texts_at(dump("own.json"), titles);
    const auto question = texts_at(dump("dialog.json"), "Canvas/Delete Dialog/Panel/Heading");
    // Must be an ASSERT, as question[0] is read below.
    ASSERT_EQ(question.size(), 1u);
    // The test does not assume which own project is the first card; the dialog's question tells.
    // If it names Riverside Loft, that one must vanish, otherwise Garden Pavilion is expected, and
    // the next check confirms that the question names it.
    const std::string gone = has(before, "Riverside Loft") && question[0].find("Riverside Loft") != std::string::npos ? "Riverside Loft" : "Garden Pavilion";
    EXPECT_NE(question[0].find(gone), std::string::npos) << question[0];
    const json deleted = dump("deleted.json");
    const auto after = texts_at(deleted, titles);
    EXPECT_FALSE(has(after, gone));
    // Exactly one title fewer, so deleting a second project along with the first would be noticed.
    EXPECT_EQ(after.size() + 1, before.size());
    // Asks a fresh process on the same device, so the deletion must have reached the stored data
    // and not only the screen.
    const auto listed = command({ "list" });
    EXPECT_EQ(listed.out.find(gone), std::string::npos) << listed.out;
    expect_drawn(last_screenshot(), deleted, titles);
}

TEST_F(Journeys, SignOutFromTheSideMenu) {
    sign_in_and_sync();
    set_language("English");
    // The same SignIn entry that opens the login screen for a signed-out user signs out here,
    // without a scene change to wait for.
    const auto run = play("wait 3\n"
                          "dump ~/signed_in.json\n"
                          "tap-object Hamburger\n"
                          "frames 2\n"
                          "tap-object SignIn\n"
                          "wait 1\n"
                          "dump ~/signed_out.json\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(active_count(dump("signed_in.json"), dots), 3);
    const json out = dump("signed_out.json");
    EXPECT_EQ(read(m_device / "token.cookie"), "NULL");
    // The shared category stays, because it came from a code and not from the account: three dots
    // become two.
    EXPECT_EQ(active_count(out, dots), 2) << "the own category's dot goes";
    expect_drawn(last_screenshot(), out, titles);
}

} // namespace

namespace {

// Share an own project four ways from the browser's context menu; the server's outbox and
// share list hold what went out.
TEST_F(Journeys, ShareAnOwnProjectFourWays) {
    sign_in_and_sync();
    set_language("English");
    // One run goes through all four routes without leaving the share screen, so each dialog has to
    // give way to the next. The HTML route needs a view picked by its preview before it is sent.
    const auto run = play("wait 3\n" + to_own_projects +
                          "tap 140 330\n"
                          "wait 0.7\n"
                          "tap-object Share\n"
                          "wait 1\n"
                          "expect-scene share_with\n"
                          "wait 1\n"
                          "tap-object EmailShareButton\n"
                          "frames 2\n"
                          "tap-object email\n"
                          "type friend@example.org\n"
                          "tap-object EmailSendButton\n"
                          "wait 2\n"
                          "tap-object native_share_button\n"
                          "tap-object native_contact_name\n"
                          "type Bob\n"
                          "tap-object NativeSendButton\n"
                          "wait 2\n"
                          "tap-object QuorvelShareButton\n"
                          "frames 2\n"
                          "tap-object QuorvelSendButton\n"
                          "wait 2\n"
                          "tap-object Canvas/QuorvelShareDialog/Panel/Yes\n"
                          "wait 2\n"
                          "tap-object HTMLShareButton\n"
                          "wait 1\n"
                          "tap-object Canvas/Scroll_view2/view_list/Thumbnail 0/Preview\n"
                          "tap-object html_email\n"
                          "type guest@example.org\n"
                          "tap-object HTMLSendButton\n"
                          "wait 2\n"
                          "dump ~/shared.json\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto admin = [&](std::vector<std::string> args) {
        // The fixed arguments go in front, so the caller's words follow as the admin subcommand.
        // It reads the server's own data folder, and only the output is returned: if the command
        // fails, the searches below find nothing.
        args.insert(args.begin(), { "admin", "--data-dir", (m_dir / "server").string() });
        return e2e::run(OMBRELUX_SERVER_BINARY, args).out;
    };
    const std::string outbox = admin({ "outbox" });
    EXPECT_NE(outbox.find("\tshare\tfeatured@quorvel.example\t"), std::string::npos) << "the maker got the project: " << outbox;
    // The tabs on both sides make the kind and the address match as whole fields, not as parts of
    // longer ones.
    EXPECT_NE(outbox.find("\tshare\tfriend@example.org\t"), std::string::npos) << "the friend got the project: " << outbox;
    EXPECT_NE(outbox.find("\tpanorama\tguest@example.org\t"), std::string::npos) << "the guest got a panorama: " << outbox;
    const std::string shares = admin({ "list", "shares" });
    // This route sends no mail that the test looks for; its trace is a share entry with a
    // six-character code and the contact's name, such as "a1B2c3", "code", "project 7", "Bob" and
    // "live" between tabs.
    EXPECT_TRUE(std::regex_search(shares, std::regex("[A-Za-z0-9]{6}\tcode\tproject [0-9]+\tBob\tlive\n"))) << shares;
    const json shared = dump("shared.json");
    EXPECT_EQ(shared["scene"], "share_with");
    // Only the message still on screen at the end is seen here, so the outbox and share list above
    // are what prove the earlier routes.
    EXPECT_NE(shown_text(shared, "Canvas/share_gui_text"), "Sharing failed. Please try again.");
    expect_drawn(last_screenshot(), shared, "Canvas/TitleBar/share_title");
}

// Offline: the server is gone; every synchronised project still opens and shows its room, and
// the screen that needs the network says it cannot reach the server.
TEST_F(Journeys, AnOfflineStartStillShowsEverySynchronisedProject) {
    sign_in_and_sync();
    // Has to follow the sync, which needs the server. The server's demo values go with it, so the
    // script below types a code of its own.
    m_world->server.reset();
    set_language("English");
    const auto run = play("wait 2\n"
                          "dump ~/browser.json\n"
                          "tap-object Hamburger\n"
                          "frames 2\n"
                          "tap-object EnterCode\n"
                          "frames 3\n"
                          "expect-scene share_with_code\n"
                          "tap-object ShareCode\n"
                          "type ABC123\n"
                          "key Return\n"
                          "wait 2\n"
                          "dump ~/code.json\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const json browser = dump("browser.json");
    EXPECT_TRUE(has(texts_at(browser, titles), "Harbour Gallery")) << all_texts(browser);
    // The categories come from what is on the device, so all three remain without a server.
    EXPECT_EQ(active_count(browser, dots), 3);
    const std::string status = path_showing(browser, "Check your connection.");
    EXPECT_FALSE(status.empty()) << "the browser's sync says it could not update: " << all_texts(browser);
    const json code = dump("code.json");
    EXPECT_EQ(shown_text(code, "Canvas/StatusText"), "Cannot reach the server. Check your connection and try again.") << all_texts(code);
    expect_drawn(last_screenshot(), code, "Canvas/StatusText");

    // Each project folder on the device opens in the viewer and shows one of the demo's rooms.
    std::set<std::string> seen;
    int folders = 0;
    for (const auto& entry : fs::recursive_directory_iterator(m_device)) {
        // A folder is known as a project by the "VIEW_" folders inside it, so the walk looks for
        // those and takes the parent.
        if (!entry.is_directory() || !entry.path().filename().string().starts_with("VIEW_")) continue;
        const fs::path project = entry.path().parent_path();
        const std::string relative = fs::relative(project, m_device).string();
        // A project with three views is met three times; only the first meeting opens it.
        if (seen.count(relative)) continue;
        seen.insert(relative);
        ++folders;
        SCOPED_TRACE(relative);
        const auto opened = play("frames 5\ndump ~/viewer.json\n", { "--scene", "RenderVR", "--project", relative });
        ASSERT_EQ(opened.status, 0) << opened.err;
        const auto shot = last_screenshot();
        ASSERT_TRUE(shot.pixels);
        const json viewer = dump("viewer.json");
        bool matched = false;
        for (const DemoProject& p : demo_projects) {
            const auto report = best_room(shot, viewer, p);
            // Any demo room will do, because the folder's path is not matched to a project name
            // here. The pixel minimum is the one expect_room uses.
            matched = matched || (report.mismatched == 0 && report.checked > 3000);
        }
        EXPECT_TRUE(matched) << "the viewer shows a demo room";
    }
    // Guards the loop itself: with no folders found, none of the checks inside would have run and
    // the test would pass.
    EXPECT_EQ(folders, 6) << "three samples, two own projects and the shared one";
}

} // namespace
