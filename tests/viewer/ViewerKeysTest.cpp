/*
 * Presses one key in an opened viewer with three views and checks the view index, the modes and
 * the active scene that result. A table pairs each key with a check that runs some frames later,
 * because scene changes and the stereo switch take effect over several frames. A separate test
 * follows Escape frame by frame to fix the order of its steps.
 */
#include "ViewerFixture.h"

#include "app/shell/transition_scene.h"
#include "engine/input/Input.h"
#include "engine/vr/VrLayer.h"

using app::makeSkyBox;
using namespace viewer_test;

namespace {

struct KeyCase {
    const char* name;
    const char* key;
    std::function<void(ViewerTest&, engine::Engine&)> check;  // after three frames
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class ViewerKeysTest : public ViewerTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ViewerKeysTest, KeysDriveTheViewer) {
    const KeyCase& c = GetParam();
    auto input = std::make_shared<engine::Input>(env.engine());
    env.engine().set_service(input);
    for (int v = 1; v <= 3; ++v) write_view(v);
    open_viewer();
    // Stereo is on for every key, so that the Escape case has something to turn off.
    engine::vr::VrLayer::of(env.engine()).set_stereo(true);
    input->inject_key(c.key);
    env.frames(3);
    c.check(*this, env.engine());
}

// The index starts at 0: Right gives 1, and Left wraps round to 2, the last of three views.
const KeyCase key_cases[] = {
    { "right_steps_forward", "Right", [](ViewerTest&, engine::Engine& e) {
          EXPECT_EQ(makeSkyBox::view_index, 1);
          EXPECT_EQ(e.scenes().active_name(), "RenderVR");
      } },
    { "left_steps_back_to_the_last", "Left", [](ViewerTest&, engine::Engine&) { EXPECT_EQ(makeSkyBox::view_index, 2); } },
    { "s_starts_the_slide_show", "S", [](ViewerTest&, engine::Engine&) { EXPECT_TRUE(makeSkyBox::get_is_slide_show()); } },
    { "v_toggles_vr_and_reopens_through_the_transition", "V", [](ViewerTest&, engine::Engine& e) {
          // The fixture resets the mode to false, so one press gives true. After three frames the
          // transition is still the active scene and holds the name of the scene to open next.
          EXPECT_TRUE(makeSkyBox::get_vr_mode());
          EXPECT_EQ(e.scenes().active_name(), "transition_scene");
          EXPECT_EQ(app::transition_scene::scene_name, "RenderVR");
      } },
    { "escape_turns_stereo_off_then_opens_the_browser", "Escape", [](ViewerTest&, engine::Engine& e) {
          EXPECT_FALSE(engine::vr::VrLayer::of(e).stereo());
          EXPECT_EQ(e.scenes().active_name(), "MainGUI");
          EXPECT_FALSE(makeSkyBox::get_vr_mode()) << "the back key leaves the mode alone";
      } },
};

INSTANTIATE_TEST_SUITE_P(Keys, ViewerKeysTest, ::testing::ValuesIn(key_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerTest, EscapeWaitsAFrameForStereoAndAnotherBeforeLeaving) {
    auto input = std::make_shared<engine::Input>(env.engine());
    env.engine().set_service(input);
    write_view(1);
    open_viewer();
    auto& layer = engine::vr::VrLayer::of(env.engine());
    layer.set_stereo(true);
    input->inject_key("Escape");
    env.frames(1);  // the key is read and the switch starts
    EXPECT_TRUE(layer.stereo());
    env.frames(1);
    EXPECT_FALSE(layer.stereo());
    // Stereo is already off here while the viewer is still the active scene; the browser comes one
    // frame later.
    EXPECT_EQ(env.engine().scenes().active_name(), "RenderVR");
    env.frames(1);
    EXPECT_EQ(env.engine().scenes().active_name(), "MainGUI");
}

} // namespace
