// The viewer by hand: drags turn and tilt the camera, the side and floor menus, zoom.
#include "ViewerFixture.h"

#include "app/viewer/CameraTouchControl.h"
#include "app/viewer/FaceSlots.h"
#include "app/viewer/FloorMenu.h"
#include "app/viewer/RenderVRHamburgerMenuController.h"
#include "app/viewer/ViewerZoom.h"
#include "engine/gfx/Camera.h"
#include "engine/gfx/Renderer.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiServices.h"
#include "engine/vr/GazePointer.h"
#include "engine/vr/VrLayer.h"

using app::makeSkyBox;
using namespace viewer_test;

namespace {

// Adds input and UI to the viewer fixture, so that tests can send touches, keys, wheel and
// gyroscope values and see what the scene makes of them after the next frames.
class ControlsTest : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        engine::ui::attach_input_and_ui(env.engine());
        input = env.engine().service<engine::Input>();
    }
    // Also finds inactive objects, such as the closed side menu. It searches the scene that is
    // active at the time of the call, so look objects up again after the viewer has been reopened.
    engine::GameObject* find(const char* name) { return env.engine().scenes().active()->find_any(name); }
    app::CameraTouchControl* controls() { return find("Main Camera")->get_component<app::CameraTouchControl>(); }
    engine::Input* input { nullptr };
};

// The panorama's upright direction in the scene. The camera starts rolled by camera_start_roll, so
// tilts are measured against this axis and not against the scene's Y axis.
glm::vec3 panorama_up() { return engine::euler_to_quat({ 0, 0, app::camera_start_roll }) * glm::vec3(0, 1, 0); }

TEST_F(ControlsTest, ADragTurnsHalfADegreePerPixelAndATiltStopsAtThePoles) {
    write_view(1);
    open_viewer();
    EXPECT_EQ(env.engine().prefs().get_string("Panoramic_Controls"), "Touch");
    engine::GameObject* camera = find("Main Camera");
    const glm::vec3 forward = camera->transform().forward();
    // 100 pixels at half a degree each make the 50 degrees expected below.
    controls()->apply_drag({ 100.0f, 0.0f });
    const glm::vec3 turned = camera->transform().forward();
    // Rounding can push the dot product slightly past 1, where acos gives NaN, hence the clamp.
    EXPECT_NEAR(glm::degrees(std::acos(glm::clamp(glm::dot(forward, turned), -1.0f, 1.0f))), 50.0f, 0.01f);
    EXPECT_NEAR(glm::dot(turned, panorama_up()), 0.0f, 1e-4f) << "a sideways drag only turns";
    // Tilting 60 degrees goes; another 60 would pass straight down and is refused.
    controls()->apply_drag({ 0.0f, 120.0f });
    // The dot product with the up axis is the sine of the tilt: 120 pixels give 60 degrees, about
    // 0.866. The sign depends on the drag's direction, so the size is compared.
    const float after_one = glm::dot(camera->transform().forward(), panorama_up());
    EXPECT_NEAR(std::abs(after_one), std::sin(glm::radians(60.0f)), 1e-3f);
    // 60 + 60 would be 120 degrees, past the pole at 90. The whole drag is dropped, not cut to 90,
    // so the tilt stays exactly where it was.
    controls()->apply_drag({ 0.0f, 120.0f });
    EXPECT_NEAR(glm::dot(camera->transform().forward(), panorama_up()), after_one, 1e-5f);
    EXPECT_GT(glm::dot(camera->transform().up(), panorama_up()), 0.0f) << "the view never flips";
}

TEST_F(ControlsTest, HeadTrackingWithoutAGyroscopeShowsTheDialogAndKeepsTouch) {
    write_view(1);
    open_viewer();
    controls()->onClick();
    env.frames(1);
    EXPECT_TRUE(find("NoGyroScopeDialog")->active_self());
    EXPECT_FALSE(controls()->is_head_tracking());
    EXPECT_EQ(env.engine().prefs().get_string("Panoramic_Controls"), "Touch");
    // One gyroscope reading, even of zeros, is enough for the next click to switch to head
    // tracking.
    input->inject_gyro(0, 0, 0);
    controls()->onClick();
    EXPECT_TRUE(controls()->is_head_tracking());
    EXPECT_EQ(env.engine().prefs().get_string("Panoramic_Controls"), "Head_Tracking");
    // A level phone shows the panorama upright; looking 30 degrees down tilts the view that much.
    engine::GameObject* camera = find("Main Camera");
    env.frames(1);
    EXPECT_NEAR(glm::dot(camera->transform().up(), panorama_up()), 1.0f, 1e-4f);
    input->inject_gyro(30, 0, 0);
    env.frames(1);
    // Looking down gives forward a negative part along the up axis: at 30 degrees it is -0.5, and
    // the asin of 0.5 is 30 again.
    EXPECT_NEAR(glm::degrees(std::asin(-glm::dot(camera->transform().forward(), panorama_up()))), 30.0f, 0.01f);
}

struct ViewsCase {
    int views;
    bool vr;  // the floor menu is set up in VR mode only
    bool interactable;
};

TEST_F(ControlsTest, OneViewDisablesNextBackAndSlideShowInBothMenus) {
    for (const ViewsCase c : { ViewsCase { 1, false, false }, ViewsCase { 2, false, true }, ViewsCase { 1, true, false },
                               ViewsCase { 2, true, true } }) {
        SCOPED_TRACE(std::to_string(c.views) + (c.vr ? " views, VR" : " views"));
        // The cases share one engine and the viewer's static state. The reset also clears vr_mode,
        // so the mode must be set after it and before the viewer opens.
        reset_viewer_state();
        makeSkyBox::vr_mode = c.vr;
        // The third case has one view but follows a case with two; a VIEW_2 folder left behind
        // would keep the buttons enabled.
        std::filesystem::remove_all(project_dir());
        for (int v = 1; v <= c.views; ++v) write_view(v);
        open_viewer();
        const std::vector<const char*> flat { "Canvas/HamburgerMenu/Next", "Canvas/HamburgerMenu/Back", "Canvas/HamburgerMenu/SlideShow" };
        const std::vector<const char*> vr { "Player/Floor_Canvas/Next", "Player/Floor_Canvas/Back", "Player/Floor_Canvas/SlideShow" };
        for (const char* path : c.vr ? vr : flat) {
            engine::GameObject* o = find(path);
            ASSERT_NE(o, nullptr) << path;
            EXPECT_EQ(o->get_component<engine::ui::Button>()->interactable(), c.interactable) << path;
        }
    }
}

TEST_F(ControlsTest, TheSideMenuClosesOnATouchOutsideButNotOnTheTouchThatOpenedIt) {
    for (int v = 1; v <= 2; ++v) write_view(v);
    open_viewer();
    env.frames(1);
    engine::GameObject* panel = find("HamburgerMenu");
    EXPECT_FALSE(panel->active_self());
    // The icon opens the panel when the touch ends on it: that touch does not close it.
    input->inject_pointer_down({ 30, 40 });
    // Press and release are sent in separate frames, so the UI meets them as two events.
    env.frames(1);
    input->inject_pointer_up({ 30, 40 });
    // Several frames pass, so a late reaction to the opening touch would show as a closed panel.
    env.frames(3);
    EXPECT_TRUE(panel->active_self());
    input->inject_pointer_down({ 100, 120 });  // on the panel
    env.frames(1);
    input->inject_pointer_up({ 100, 120 });
    env.frames(2);
    EXPECT_TRUE(panel->active_self());
    input->inject_pointer_down({ 800, 300 });
    // No release is sent: the press alone closes the panel.
    env.frames(2);
    EXPECT_FALSE(panel->active_self());
}

TEST_F(ControlsTest, VrModeInPortraitTurnsLandscapeLeftHidesTheSideMenuAndShowsTheFloorMenu) {
    write_view(1);
    makeSkyBox::vr_mode = true;
    // Must be set before the viewer opens, because the test is about the turn to landscape made on
    // opening; leaving by Escape brings Portrait back.
    env.engine().screen().set_orientation(engine::ScreenOrientation::Portrait);
    open_viewer();
    env.frames(2);
    EXPECT_EQ(env.engine().screen().device_orientation(), engine::ScreenOrientation::LandscapeLeft);
    EXPECT_FALSE(find("HamburgerMenu")->active_self());
    EXPECT_FALSE(find("MenuIcon")->active_self());
    EXPECT_TRUE(find("Floor_Canvas")->active_in_hierarchy());
    EXPECT_TRUE(engine::vr::VrLayer::of(env.engine()).stereo());
    // The headset looking level sees the panorama upright, as the flat view does at its start.
    const engine::Transform& camera = find("Main Camera")->transform();
    EXPECT_NEAR(glm::dot(camera.up(), panorama_up()), 1.0f, 1e-4f);
    // The up axis alone would not notice a camera turned about the vertical, so forward is
    // compared as well.
    EXPECT_NEAR(glm::dot(camera.forward(), engine::euler_to_quat({ 0, 0, app::camera_start_roll }) * glm::vec3(0, 0, 1)), 1.0f, 1e-4f);
    input->inject_key("Escape");
    env.frames(3);
    EXPECT_EQ(env.engine().scenes().active_name(), "MainGUI");
    EXPECT_EQ(env.engine().screen().device_orientation(), engine::ScreenOrientation::Portrait);
}

TEST_F(ControlsTest, GazeOnAFloorButtonAndATapPressItGazeOffItDoesNot) {
    for (int v = 1; v <= 3; ++v) write_view(v);
    makeSkyBox::vr_mode = true;
    open_viewer();
    auto& layer = engine::vr::VrLayer::of(env.engine());
    engine::GameObject* next = find("Player/Floor_Canvas/Next");
    engine::GameObject* camera = find("Main Camera");
    // Where the Next button's centre is in the scene, and the head pose that looks at it.
    engine::GameObject* canvas_object = find("Floor_Canvas");
    const auto* canvas = canvas_object->get_component<engine::ui::Canvas>();
    // The button's rectangle in canvas pixels; the optional is dereferenced unchecked, so the
    // button needs a rectangle by now.
    const engine::ui::Rect rect = *engine::ui::screen_rect_of(*next);
    const glm::vec2 size_m = canvas->world_size_px() * canvas->metres_per_pixel();
    // Dividing by the canvas size gives 0..1, and taking off 0.5 moves the origin to the canvas's
    // middle. A centre at a quarter of the width ends up a quarter of the width in metres to the
    // negative side.
    const glm::vec2 local = (rect.center() / canvas->world_size_px() - 0.5f) * size_m;
    const glm::vec3 target = glm::vec3(canvas_object->transform().local_to_world() * glm::vec4(local, 0.0f, 1.0f));
    const glm::quat frame = find("Player")->transform().rotation();
    // The scripted head pose is applied within the Player's frame, so the direction to the button
    // is turned into that frame before angles are read from it.
    const glm::vec3 d = glm::normalize(glm::inverse(frame) * (target - camera->transform().position()));
    // Positive pitch looks down: d.y of -0.5 gives 30 degrees. Yaw is 0 along +Z and grows towards
    // +X.
    const float at_pitch = glm::degrees(-std::asin(d.y));
    const float at_yaw = glm::degrees(std::atan2(d.x, d.z));
    struct Look { float pitch, yaw; bool hits; };
    for (const Look look : { Look { 0.0f, 0.0f, false }, Look { at_pitch, at_yaw, true } }) {
        SCOPED_TRACE(look.pitch);
        layer.set_scripted_pose(engine::euler_to_quat({ look.pitch, look.yaw, 0.0f }));
        env.frames(2);
        EXPECT_EQ(next->get_component<engine::ui::Button>()->highlighted(), look.hits);
        // Read again for each look, since a press that hits moves the index on.
        const std::int32_t before = makeSkyBox::view_index;
        // The touch is at the same point for both looks and nowhere near a chosen button, so only
        // the gaze decides whether it presses.
        input->inject_pointer_down({ 10, 10 });
        env.frames(1);
        input->inject_pointer_up({ 10, 10 });
        env.frames(2);
        EXPECT_EQ(makeSkyBox::view_index != before, look.hits) << "camera forward " << camera->transform().forward().x << ","
                                                               << camera->transform().forward().y << "," << camera->transform().forward().z;
    }
    // A drag that starts on the button is a look around, not a press.
    layer.set_scripted_pose(engine::euler_to_quat({ at_pitch, at_yaw, 0.0f }));
    env.frames(2);
    const std::int32_t before = makeSkyBox::view_index;
    input->inject_pointer_down({ 400, 300 });
    env.frames(1);
    // Six moves of 20 pixels, 120 in all. The scripted pose keeps the gaze on the button
    // throughout, so the movement is the only reason that nothing is pressed.
    for (int x = 420; x <= 520; x += 20) {
        input->inject_pointer_move({ float(x), 300 });
        env.frames(1);
    }
    input->inject_pointer_up({ 520, 300 });
    env.frames(2);
    EXPECT_EQ(makeSkyBox::view_index, before);
}

struct YawCase {
    float camera;
    float panel;
};

TEST(FloorMenuYaw, SnapsToTheQuarterTheUserFaces) {
    // Each quarter is centred on a multiple of 90 and includes its lower edge but not its upper
    // one: 44.9 gives 0, 45 gives 90, 134.9 still 90. From 315 on the result wraps to 0.
    for (const YawCase c : { YawCase { 0, 0 }, YawCase { 44.9f, 0 }, YawCase { 45, 90 }, YawCase { 134.9f, 90 }, YawCase { 135, 180 },
                             YawCase { 224.9f, 180 }, YawCase { 225, 270 }, YawCase { 314.9f, 270 }, YawCase { 315, 0 }, YawCase { 360, 0 } })
        EXPECT_EQ(app::floor_menu_yaw(c.camera), c.panel) << c.camera;
    // Both ends of the holding range belong to it: 20 and 340 hold, 19 and 340.5 do not.
    EXPECT_FALSE(app::floor_menu_holds(19.0f));
    EXPECT_TRUE(app::floor_menu_holds(20.0f));
    EXPECT_TRUE(app::floor_menu_holds(340.0f));
    EXPECT_FALSE(app::floor_menu_holds(340.5f));
}

TEST_F(ControlsTest, TheFloorMenuTurnsAtMostOnceASecondAndHoldsWhileTheUserLooksDown) {
    write_view(1);
    makeSkyBox::vr_mode = true;
    open_viewer();
    auto& layer = engine::vr::VrLayer::of(env.engine());
    engine::GameObject* panel = find("Floor_Canvas");
    const auto panel_yaw = [&] { return panel->transform().local_euler_angles().y; };
    const auto look = [&](float pitch, float yaw) { layer.set_scripted_pose(engine::euler_to_quat({ pitch, yaw, 0.0f })); };
    look(0.0f, 100.0f);
    // Counts the frames of 0.1 seconds until the panel reaches 90, the quarter for a yaw of 100.
    // If it never gets there the loop ends with 31 and the assertion below fails.
    int frames = 0;
    while (std::abs(panel_yaw() - 90.0f) > 0.01f && frames++ < 30) env.frames(1, 0.1);
    ASSERT_LT(frames, 30) << "the panel turned to the user's quarter";
    look(0.0f, 200.0f);
    // The wait above ends in the frame where the turn is seen, so 0.8 seconds have passed here and
    // 1.2 after the next four frames. Yaw 200 belongs to the quarter at 180.
    env.frames(8, 0.1);  // within the second after the turn
    EXPECT_NEAR(panel_yaw(), 90.0f, 0.01f);
    env.frames(4, 0.1);
    EXPECT_NEAR(panel_yaw(), 180.0f, 0.01f);
    // Looking down at it (pitch 20 to 340) holds it still, whatever the yaw.
    look(35.0f, 300.0f);
    // Three seconds, well past the one-second limit, so only the hold can explain a panel that
    // stays at 180 while yaw 300 asks for 270.
    env.frames(30, 0.1);
    EXPECT_NEAR(panel_yaw(), 180.0f, 0.01f);
    // A pitch of 10 is outside the holding range, so the panel may follow again.
    look(10.0f, 300.0f);
    env.frames(12, 0.1);
    EXPECT_NEAR(panel_yaw(), 270.0f, 0.01f);
}

TEST_F(ControlsTest, WheelAndPinchZoomStayBetweenThirtyAndAHundredDegrees) {
    for (int v = 1; v <= 2; ++v) write_view(v);
    open_viewer();
    auto* camera = find("Main Camera")->get_component<engine::gfx::Camera>();
    EXPECT_EQ(camera->field_of_view, 60.0f);
    // Far more than the range allows: the view narrows from 60 and stops at 30.
    input->inject_wheel(100.0f);
    env.frames(1);
    EXPECT_EQ(camera->field_of_view, 30.0f);
    // Two notches back widen the view by 5 degrees each: 30 + 10 = 40.
    input->inject_wheel(-2.0f);
    env.frames(1);
    EXPECT_EQ(camera->field_of_view, 40.0f);
    makeSkyBox::increment_index();
    env.frames(1);
    EXPECT_EQ(camera->field_of_view, 40.0f) << "kept while stepping";
    // Fingers closing from 400 to 100 pixels apart widen the view, up to 100 degrees.
    input->inject_finger_down(7, { 300, 300 });
    input->inject_finger_down(9, { 700, 300 });
    // Both fingers rest at 400 pixels apart before they move, which gives the pinch its starting
    // distance.
    env.frames(2);
    input->inject_finger_move(7, { 450, 300 });
    input->inject_finger_move(9, { 550, 300 });
    env.frames(1);
    EXPECT_EQ(camera->field_of_view, 100.0f);
    input->inject_finger_up(7, { 450, 300 });
    input->inject_finger_up(9, { 550, 300 });
    env.frames(3);
    // Lifted fingers must leave the touch list, or a later touch would count as part of a pinch.
    EXPECT_EQ(input->touch_count(), 0);
}

} // namespace

namespace {

// Needs a renderer and the VR layer but no viewer scene, so it builds on the plain viewer fixture.
TEST_F(ViewerTest, TheLensMeshIsMadeAgainForAWindowOfAnotherShape) {
    auto renderer = engine::gfx::attach_renderer(env.engine(), renderer_options(true));
    ASSERT_TRUE(renderer);
    auto& layer = engine::vr::VrLayer::of(env.engine());
    layer.load_device("Cardboard");
    layer.set_stereo(true);
    env.frames(1);
    ASSERT_TRUE((*renderer)->stereo());
    const auto first = (*renderer)->stereo()->mesh;
    // Each eye gets half the window's width, here 800 by 600, so the shape of the picture changes
    // and with it the mesh.
    env.engine().screen().set_size(1600, 600);
    env.frames(1);
    ASSERT_TRUE((*renderer)->stereo());
    EXPECT_NE((*renderer)->stereo()->mesh, first) << "the eyes are wider now";
    const auto second = (*renderer)->stereo()->mesh;
    // Frames without a change of size must keep the same mesh.
    env.frames(2);
    EXPECT_EQ((*renderer)->stereo()->mesh, second) << "made once per change";
}

} // namespace
