// The real binary in a real window: a generated project opened from the command line, stepped
// with the Right key, and the screenshot compared with the generator's room. Starts its own
// Xvfb on a free display when there is none, and stops it by its process id.
#include "RoomPixels.h"

#include "app/viewer/FaceSlots.h"
#include "engine/core/Transform.h"
#include "engine/core/testing.h"
#include "engine/platform/Files.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs a program with extra environment entries; its exit status, or -1.
int run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    // No shell is involved, so arguments with spaces arrive unchanged, but args[0] must be a path
    // because execv does not search PATH.
    const pid_t pid = fork();
    if (pid == 0) {
        // putenv keeps the pointer and makes no copy. The strings live in the child's own memory
        // until execv, and the parent's environment is not touched.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit leaves without running the exit handlers or flushing
        // the buffers inherited from the test process.
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    // A program ended by a signal gives -1, so a crash cannot pass for the exit status 0 that the
    // tests require.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}


TEST(ViewerWindow, OpensAGeneratedProjectAndStepsWithTheRightKey) {
    const fs::path dir = engine::testing::make_temp_dir("ombrelux-viewer-window");
    const fs::path project = dir / "data" / "samples" / "project_1";
    ASSERT_EQ(run({ OMBRELUX_MAKE_PANORAMA, "project", "--out", project.string(), "--views", "3", "--size", "512", "--seed", "7" }), 0);
    // The viewer lists view folders in the order the file system gives them; the key shows the second.
    std::vector<std::string> order;
    // Nothing may be added to or removed from the project folder between this walk and the
    // viewer's own, or the two orders could differ.
    for (const auto& entry : fs::directory_iterator(project)) order.push_back(entry.path().filename().string());
    ASSERT_EQ(order.size(), 3u);
    // Drops the five characters of "VIEW_": VIEW_3 gives 3.
    const int second_id = std::stoi(order[1].substr(5));

    const fs::path script = dir / "keys.txt";
    // The first frames let the viewer open before the key arrives, and the later ones let the new
    // view appear before the screenshot.
    ASSERT_TRUE(engine::write_file_atomic(script, "frames 5\nkey Right\nframes 10\n"));
    const fs::path shot = dir / "shot.png";
    const std::string& display = test_support::display_for_this_process();
    ASSERT_FALSE(display.empty()) << "no X server could be started";
    ASSERT_EQ(run({ OMBRELUX_BINARY, "--data-dir", (dir / "data").string(), "--scene", "RenderVR", "--project",
                    "samples/project_1", "--script", script.string(), "--frames", "40", "--screenshot", shot.string() },
                  { "DISPLAY=" + display }),
              0);
    auto bytes = engine::read_file(shot);
    ASSERT_TRUE(bytes) << "no screenshot";
    auto image = engine::gfx::decode_image(*bytes);
    ASSERT_TRUE(image);
    EXPECT_GT(image->width, image->height) << "the viewer turns the window to landscape";

    // The generator gives each view its own seed, counting up from the one on the command line:
    // with seed 7, VIEW_2 is the room of seed 8, labelled "VIEW 2".
    const tools::SyntheticRoom room(static_cast<std::uint32_t>(7 + second_id - 1), "VIEW " + std::to_string(second_id));
    // Nothing drags the camera in this run, so it still has its starting roll and its 60 degree
    // field of view.
    const glm::quat camera = engine::euler_to_quat({ 0.0f, 0.0f, app::camera_start_roll });
    auto report = viewer_test::compare_with_room(*image, camera, 60.0f, room, 6, 10, 24, 100);
    // Pixels near edges are skipped, so a comparison that skipped nearly everything would have no
    // mismatches either; this lower bound rules that out.
    EXPECT_GT(report.checked, 5000);
    EXPECT_EQ(report.mismatched, 0) << report.first_mismatch;
    EXPECT_GT(report.surfaces[tools::RoomSurface::Front], 5000);
    // With an error code, a failed clean-up does not throw and so does not fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}


// What the scene dump says of one object (by path), or null.
nlohmann::json object_in(const nlohmann::json& dump, const std::string& path) {
    for (const auto& o : dump["objects"])
        if (o["path"] == path) return o;
    // A missing object becomes a JSON null. Looking up a key in it gives null again, which equals
    // none of the expected values, so the expectation fails without an exception.
    return nullptr;
}

// Pixels of the floor menu buttons colour in one eye: how many, and their mean column.
std::pair<int, double> panel_pixels(const engine::gfx::Image& shot, int x0, int x1) {
    // Looks at columns x0 up to but not including x1, so the two eyes can be counted without
    // sharing a column.
    int count = 0;
    double sum = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = shot.pixels->data() + (static_cast<std::size_t>(y) * shot.width + x) * 4;
            // Each channel may be up to 7 away from the button colour.
            if (std::abs(p[0] - 0x2E) < 8 && std::abs(p[1] - 0x3E) < 8 && std::abs(p[2] - 0x52) < 8) {
                ++count;
                // Columns count from the eye's own left edge, which makes the means of both eyes
                // comparable.
                sum += x - x0;
            }
        }
    // Without a matching pixel the mean is 0 instead of a division by zero.
    return { count, count ? sum / count : 0.0 };
}

TEST(ViewerWindow, TheSideMenuStepsThenVrModeShowsTheFloorMenuInBothEyesAndGazeUsesIt) {
    const fs::path dir = engine::testing::make_temp_dir("ombrelux-viewer-menus");
    const fs::path project = dir / "data" / "samples" / "project_1";
    ASSERT_EQ(run({ OMBRELUX_MAKE_PANORAMA, "project", "--out", project.string(), "--views", "3", "--size", "256", "--seed", "3" }), 0);
    const fs::path script = dir / "menus.txt";
    const std::string d = dir.string() + "/";
    // The order matters: the first dump comes before V, which opens the viewer anew, and the
    // screenshot comes before Return, so it shows the menu before the button is pressed.
    ASSERT_TRUE(engine::write_file_atomic(script,
        "frames 5\n"
        "tap 30 40\n"               // the menu icon
        "frames 3\n"
        "tap-object Canvas/HamburgerMenu/Next\n"
        "frames 3\n"
        "dump " + d + "stepped.json\n"
        "key V\n"                    // VR mode: the viewer opens again through the transition
        "wait 1.5\n"
        "frames 10\n"
        "gyro 28 0 0\n"              // look down at the floor menu's slide-show button
        "frames 5\n"
        "screenshot " + d + "vr.png\n"
        "key Return\n"
        "frames 3\n"
        "dump " + d + "vr.json\n"));
    const std::string& display = test_support::display_for_this_process();
    ASSERT_FALSE(display.empty()) << "no X server could be started";
    ASSERT_EQ(run({ OMBRELUX_BINARY, "--data-dir", (dir / "data").string(), "--scene", "RenderVR", "--project",
                    "samples/project_1", "--script", script.string() },
                  { "DISPLAY=" + display }),
              0);
    const auto stepped = nlohmann::json::parse(*engine::read_file(dir / "stepped.json"));
    // One press of Next moves the index from 0 to 1.
    EXPECT_EQ(stepped["viewer"]["view_index"], 1);
    EXPECT_EQ(stepped["viewer"]["views"], 3);
    EXPECT_EQ(object_in(stepped, "Canvas/HamburgerMenu")["active"], true);
    EXPECT_EQ(object_in(stepped, "Player/Main Camera")["camera"]["field_of_view"], 60);

    const auto vr = nlohmann::json::parse(*engine::read_file(dir / "vr.json"));
    EXPECT_EQ(vr["viewer"]["vr_mode"], true);
    EXPECT_EQ(vr["vr"]["stereo"], true);
    EXPECT_EQ(object_in(vr, "Player/Floor_Canvas")["active"], true);
    EXPECT_EQ(object_in(vr, "Canvas/MenuIcon")["active"], false);
    EXPECT_EQ(vr["viewer"]["slide_show"], true) << "Return pressed the button under the gaze";

    auto shot = engine::gfx::decode_image(*engine::read_file(dir / "vr.png"));
    ASSERT_TRUE(shot);
    // The eyes lie side by side, each in one half of the picture.
    const int eye = shot->width / 2;
    const auto [left_count, left_x] = panel_pixels(*shot, 0, eye);
    const auto [right_count, right_x] = panel_pixels(*shot, eye, shot->width);
    EXPECT_GT(left_count, 2000) << "the floor menu is in the left eye";
    EXPECT_GT(right_count, 2000) << "and in the right eye";
    // The allowed difference grows with the count: 4000 pixels on the left permit 600 more or
    // fewer on the right.
    EXPECT_NEAR(left_count, right_count, 0.15 * left_count);
    EXPECT_NEAR(left_x, right_x, 20.0) << "at the same place";
    // The folder is deleted just below, so after a failure the screenshot is kept in the temporary
    // directory, replacing one from an earlier run.
    if (HasFailure()) fs::copy_file(dir / "vr.png", fs::temp_directory_path() / "viewer-menus-vr.png", fs::copy_options::overwrite_existing);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
