// The GL renderer draws a generated project the way the generator meant it: every face in its
// slot, the right way round, meeting its neighbours without a seam. Runs SDL's offscreen driver.
#include "RoomPixels.h"
#include "ViewerFixture.h"

#include "PanoramaWriter.h"
#include "engine/gfx/Camera.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/RendererSetup.h"
#include "engine/vr/DistortionMesh.h"
#include "engine/vr/HeadPoseDriver.h"
#include "engine/vr/VrLayer.h"

#include "tests/support/Xvfb.h"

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

// Screenshots of the open viewer in every direction of view_cases, each compared with the room.
void expect_the_room_in_every_direction(engine::testing::TestEngine& env, engine::gfx::Renderer& renderer,
                                        const tools::SyntheticRoom& room) {
    // The skybox alone: the side menu's icon is not part of the room.
    engine::GameObject* canvas = env.engine().scenes().active()->find("Canvas");
    ASSERT_NE(canvas, nullptr);
    canvas->set_active(false);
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
        renderer.request_screenshot(shot_file);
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
    camera_object->transform().set_rotation(start);
    canvas->set_active(true);
}

tools::SyntheticRoom write_room_view(const fs::path& project, int id, std::uint32_t seed) {
    tools::PanoramaOptions options;
    options.size = 512;
    options.seed = seed;
    EXPECT_TRUE(tools::write_view(project, std::to_string(id), options));
    return tools::SyntheticRoom(seed, "VIEW " + std::to_string(id));
}

TEST_F(ViewerTest, TheGlRendererShowsTheGeneratedRoomInEveryDirection) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const tools::SyntheticRoom room = write_room_view(project_dir(), 1, 5);
    auto renderer = engine::gfx::attach_renderer(env.engine(), renderer_options(false));
    ASSERT_TRUE(renderer) << renderer.error().message;
    open_viewer();
    env.frames(2);
    expect_the_room_in_every_direction(env, **renderer, room);
    engine::GameObject* camera_object = env.engine().scenes().active()->find("Player/Main Camera");
    const glm::quat start = camera_object->transform().rotation();
    const fs::path shot_file = env.data_dir() / "shot.png";
    env.engine().scenes().active()->find("Canvas")->set_active(false);

    // Stereo through the headset's lenses: each half of the window is one eye; a point of an
    // eye shows the direction the radial model sends it to.
    // Stereo without VR mode: the camera stays where the test puts it, no headset pose.
    camera_object->get_component<engine::vr::HeadPoseDriver>()->set_enabled(false);
    camera_object->transform().set_rotation(start);
    auto& layer = engine::vr::VrLayer::of(env.engine());
    layer.load_device("Cardboard");
    layer.set_stereo(true);
    // Run twice with other lens values in between: the second picture must be drawn through
    // the second mesh, not the one made first.
    // `other` is the lens whose picture must not be shown: none the first time, the first
    // lens the second time; only points where the two disagree are compared.
    auto check_lenses = [&](const char* which, engine::vr::VrSettings other) {
    SCOPED_TRACE(which);
    (*renderer)->request_screenshot(shot_file);
    env.frames(1);
    auto shot = engine::gfx::decode_image(*engine::read_file(shot_file));
    ASSERT_TRUE(shot);
    const int eye_w = shot->width / 2;
    const float aspect = static_cast<float>(eye_w) / static_cast<float>(shot->height);
    const float half = std::tan(glm::radians(layer.settings().fov_per_side));
    // Points where the lens correction decides what is seen: with it a letter or the base,
    // without it the other.
    auto stable_at = [&](glm::vec3 direction, tools::RoomSample& out) {
        out = room.sample(direction);
        for (glm::vec3 d : { glm::vec3(0.015f, 0, 0), glm::vec3(-0.015f, 0, 0), glm::vec3(0, 0.015f, 0), glm::vec3(0, -0.015f, 0) })
            if (room.sample(direction + start * d).feature != out.feature) return false;
        return true;
    };
    int compared = 0, wrong = 0;
    for (int eye = 0; eye < 2; ++eye)
        for (float y = -0.9f; y <= 0.9f; y += 0.025f)
            for (float x = -0.9f; x <= 0.9f; x += 0.025f) {
                const glm::vec2 tangent = glm::vec2(x, y) * glm::vec2(half * aspect, half);
                const float r = glm::length(tangent);
                const float scale = r > 0 ? engine::vr::distort_radius(r, layer.settings().k1, layer.settings().k2) / r : 1.0f;
                tools::RoomSample lensed, plain;
                if (!stable_at(start * glm::normalize(glm::vec3(tangent * scale, 1.0f)), lensed)) continue;
                const float other_scale = r > 0 ? engine::vr::distort_radius(r, other.k1, other.k2) / r : 1.0f;
                if (!stable_at(start * glm::normalize(glm::vec3(tangent * other_scale, 1.0f)), plain) || plain.feature == lensed.feature) continue;
                const int px = eye * eye_w + static_cast<int>((x + 1.0f) * 0.5f * static_cast<float>(eye_w));
                const int py = static_cast<int>((1.0f - y) * 0.5f * static_cast<float>(shot->height));
                const std::uint8_t* p = shot->pixels->data() + (static_cast<std::size_t>(py) * shot->width + px) * 4;
                ++compared;
                if (std::abs(p[0] - lensed.colour.x) > 24 || std::abs(p[1] - lensed.colour.y) > 24 || std::abs(p[2] - lensed.colour.z) > 24) {
                    if (wrong++ < 3) ADD_FAILURE() << "eye " << eye << " at " << x << "," << y << " (pixel " << px << "," << py << ") shows "
                                                 << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << "; through the lens "
                                                 << int(lensed.colour.x) << "," << int(lensed.colour.y) << "," << int(lensed.colour.z)
                                                 << " (feature " << lensed.feature << "), without " << int(plain.colour.x) << ","
                                                 << int(plain.colour.y) << "," << int(plain.colour.z);
                }
            }
    EXPECT_GE(compared, 10);
    EXPECT_EQ(wrong, 0) << "of " << compared << " points where the lens correction decides";
    if (wrong) fs::copy_file(shot_file, fs::temp_directory_path() / (std::string("viewer-render-stereo-") + which + ".png"), fs::copy_options::overwrite_existing);
    };
    engine::vr::VrSettings no_lens = layer.settings();
    no_lens.k1 = no_lens.k2 = 0.0f;
    check_lenses("default_lenses", no_lens);
    const engine::vr::VrSettings first = layer.settings();
    engine::vr::VrSettings stronger = layer.settings();
    stronger.k1 = 0.05f;
    stronger.k2 = 0.9f;
    layer.set_settings(stronger);
    check_lenses("stronger_lenses", first);
}

// A start on a project sends the first view's faces ahead: decoded while the window opens and
// uploaded, through contexts of other threads, as soon as it is up (in an X window: EGL, which
// SDL's offscreen driver uses, lets no two threads draw to one window, and these uploads give way). The viewer must show each in its own slot; faces sent ahead for
// another view (the set the viewer did not take) must never stand in for the ones it decodes,
// though those come into the very same pixel buffers.
struct StartCase {
    const char* name;
    bool send_the_shown_view;
};

class ViewerStartTest : public ViewerTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ViewerStartTest, FacesSentAheadShowOnlyWhereTheyBelong) {
    const std::string& display = test_support::display_for_this_process();
    ASSERT_FALSE(display.empty()) << "no X server could be started";
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    const tools::SyntheticRoom first = write_room_view(project_dir(), 1, 5);
    const tools::SyntheticRoom second = write_room_view(project_dir(), 2, 6);
    app::makeSkyBox::set_sky_box_folder("samples/project_1");
    std::vector<fs::path> shown = app::makeSkyBox::first_view_faces(env.data_dir());
    ASSERT_EQ(shown.size(), 6u);
    const bool first_is_shown = shown[0].parent_path().filename() == "VIEW_1";
    std::vector<fs::path> sent = shown;
    if (!GetParam().send_the_shown_view)
        for (fs::path& face : sent) face = face.parent_path().parent_path() / (first_is_shown ? "VIEW_2" : "VIEW_1") / face.filename();
    engine::gfx::attach_image_workers(env.engine(), renderer_options(false)).preload(sent);
    auto renderer = engine::gfx::attach_renderer(env.engine(), renderer_options(false));
    ASSERT_TRUE(renderer) << renderer.error().message;
    (*renderer)->finish();  // the faces sent ahead are on the GPU now
    open_viewer();
    expect_the_room_in_every_direction(env, **renderer, first_is_shown ? first : second);
}

INSTANTIATE_TEST_SUITE_P(Starts, ViewerStartTest,
                         ::testing::Values(StartCase { "the_shown_view", true }, StartCase { "another_view", false }),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
