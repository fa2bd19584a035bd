// The real binary in a real window: a generated project opened from the command line, stepped
// with the Right key, and the screenshot compared with the generator's room. Starts its own
// Xvfb on a free display when there is none, and stops it by its process id.
#include "RoomPixels.h"

#include "app/viewer/FaceSlots.h"
#include "engine/core/Transform.h"
#include "engine/core/testing.h"
#include "engine/platform/Files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs a program with extra environment entries; its exit status, or -1.
int run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An X server for the test's lifetime: the one in DISPLAY, or an Xvfb of our own.
class Display {
public:
    Display() {
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            m_name = d;
            return;
        }
        for (int n = 90; n < 190; ++n) {
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            start(n);
            return;
        }
    }
    ~Display() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    const std::string& name() const { return m_name; }

private:
    void start(int n) {
        const std::string display = ":" + std::to_string(n);
        m_pid = fork();
        if (m_pid == 0) {
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", nullptr);
            _exit(127);
        }
        const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(n);
        for (int i = 0; i < 100 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (fs::exists(socket)) m_name = display;
    }
    std::string m_name;
    pid_t m_pid { -1 };
};

TEST(ViewerWindow, OpensAGeneratedProjectAndStepsWithTheRightKey) {
    const fs::path dir = engine::testing::make_temp_dir("ombrelux-viewer-window");
    const fs::path project = dir / "data" / "samples" / "project_1";
    ASSERT_EQ(run({ OMBRELUX_MAKE_PANORAMA, "project", "--out", project.string(), "--views", "3", "--size", "512", "--seed", "7" }), 0);
    // The viewer lists view folders in the order the file system gives them; the key shows the second.
    std::vector<std::string> order;
    for (const auto& entry : fs::directory_iterator(project)) order.push_back(entry.path().filename().string());
    ASSERT_EQ(order.size(), 3u);
    const int second_id = std::stoi(order[1].substr(5));

    const fs::path script = dir / "keys.txt";
    ASSERT_TRUE(engine::write_file_atomic(script, "frames 5\nkey Right\nframes 10\n"));
    const fs::path shot = dir / "shot.png";
    Display display;
    ASSERT_FALSE(display.name().empty()) << "no X server could be started";
    ASSERT_EQ(run({ OMBRELUX_BINARY, "--data-dir", (dir / "data").string(), "--scene", "RenderVR", "--project",
                    "samples/project_1", "--script", script.string(), "--frames", "40", "--screenshot", shot.string() },
                  { "DISPLAY=" + display.name() }),
              0);
    auto bytes = engine::read_file(shot);
    ASSERT_TRUE(bytes) << "no screenshot";
    auto image = engine::gfx::decode_image(*bytes);
    ASSERT_TRUE(image);
    EXPECT_GT(image->width, image->height) << "the viewer turns the window to landscape";

    const tools::SyntheticRoom room(static_cast<std::uint32_t>(7 + second_id - 1), "VIEW " + std::to_string(second_id));
    const glm::quat camera = engine::euler_to_quat({ 0.0f, 0.0f, app::camera_start_roll });
    auto report = viewer_test::compare_with_room(*image, camera, 60.0f, room, 6, 10, 24, 100);
    EXPECT_GT(report.checked, 5000);
    EXPECT_EQ(report.mismatched, 0) << report.first_mismatch;
    EXPECT_GT(report.surfaces[tools::RoomSurface::Front], 5000);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
