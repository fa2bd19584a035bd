// The GL renderer draws a generated project the way the generator meant it: every face in its
// slot, the right way round, meeting its neighbours without a seam. Runs SDL's offscreen driver.
#include "RoomPixels.h"
#include "ViewerFixture.h"

#include "PanoramaWriter.h"
#include "engine/gfx/Camera.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/RendererSetup.h"

#include <cstdlib>
#include <set>

using namespace viewer_test;

namespace {

struct ViewCase {
    const char* name;
    float yaw;    // degrees about the room's up, from the start rotation
    float pitch;  // degrees about the camera's right
    int min_surfaces;
};

const ViewCase view_cases[] = {
    { "start_front_with_side_seams", 0, 0, 1 },
    { "corner_front_right", 45, 0, 2 },
    { "corner_front_left", -45, 0, 2 },
    { "back", 180, 0, 1 },
    { "ceiling_seam", 0, -50, 2 },
    { "floor_seam", 0, 50, 2 },
    { "floor_corner", 135, 55, 3 },
    { "ceiling_corner", -135, -55, 3 },
};

TEST_F(ViewerTest, TheGlRendererShowsTheGeneratedRoomInEveryDirection) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    tools::PanoramaOptions options;
    options.size = 512;
    options.seed = 5;
    ASSERT_TRUE(tools::write_view(project_dir(), "1", options));
    const tools::SyntheticRoom room(options.seed, "VIEW 1");
    auto renderer = engine::gfx::attach_renderer(env.engine(), { .headless = false });
    ASSERT_TRUE(renderer) << renderer.error().message;
    open_viewer();
    env.frames(2);
    engine::GameObject* camera_object = env.engine().scenes().active()->find("Player/Main Camera");
    ASSERT_NE(camera_object, nullptr);
    auto* camera = camera_object->get_component<engine::gfx::Camera>();
    const glm::quat start = camera_object->transform().rotation();
    const fs::path shot_file = env.data_dir() / "shot.png";
    std::set<tools::RoomSurface> covered;
    for (const ViewCase& c : view_cases) {
        SCOPED_TRACE(c.name);
        const glm::quat yaw = glm::angleAxis(glm::radians(c.yaw), room.up());
        const glm::quat turned = yaw * start;
        const glm::quat pitch = glm::angleAxis(glm::radians(c.pitch), turned * glm::vec3(1, 0, 0));
        camera_object->transform().set_rotation(pitch * turned);
        (*renderer)->request_screenshot(shot_file);
        env.frames(1);
        auto bytes = engine::read_file(shot_file);
        ASSERT_TRUE(bytes);
        auto shot = engine::gfx::decode_image(*bytes);
        ASSERT_TRUE(shot);
        EXPECT_GT(shot->width, shot->height) << "the viewer opens on a landscape screen";
        const PixelReport report = compare_with_room(*shot, camera_object->transform().rotation(), camera->field_of_view, room);
        EXPECT_GT(report.checked, 5000);
        EXPECT_EQ(report.mismatched, 0) << report.first_mismatch;
        int surfaces = 0;
        for (auto [surface, count] : report.surfaces)
            if (count >= 100) {
                ++surfaces;
                covered.insert(surface);
            }
        EXPECT_GE(surfaces, c.min_surfaces);
        if (report.mismatched) fs::copy_file(shot_file, fs::temp_directory_path() / (std::string("viewer-render-") + c.name + ".png"), fs::copy_options::overwrite_existing);
        fs::remove(shot_file);
    }
    EXPECT_EQ(covered.size(), 6u) << "every face was checked";
}

} // namespace
