/*
 * Checks how the app moves between its language, browser and transition scenes, and which rotation
 * settings each screen applies. Scene tests register the scenes, request a load, step the engine
 * frame by frame and then read the active scene, screen state and preferences; the steps matter
 * because a requested load takes effect during a later frame. Stored preferences are checked
 * through a second Preferences object opened on the same file. The rotation rules are tested on a
 * bare Screen with no engine. The transition's target name is static state shared across tests, so
 * a test that changes it has to put it back.
 */
#include "app/scenes/Scenes.h"
#include "app/scenes/TransitionScene.h"
#include "app/shell/AppPreferences.h"
#include "app/shell/FirstRun.h"
#include "app/shell/OrientationRules.h"
#include "app/shell/choose_language.h"
#include "app/shell/transition_scene.h"
#include "engine/core/Engine.h"
#include "engine/core/testing.h"

#include <gtest/gtest.h>

namespace {

using engine::ScreenOrientation;

// ---- Transition -------------------------------------------------------------------------

struct TransitionCase {
    const char* name;
    ScreenOrientation start;
    // Device orientation once the target has loaded: both portrait starts turn to LandscapeLeft,
    // while a device already in LandscapeRight stays there.
    ScreenOrientation after;
};

class TransitionCases : public ::testing::TestWithParam<TransitionCase> {};

// Steps the clock by hand around the one-second wait, so the test needs no real delay and can look
// at the state on both sides of the limit.
TEST_P(TransitionCases, WaitsOneSecondOnTheEngineClockThenTurnsAndLoads) {
    const TransitionCase& c = GetParam();
    engine::testing::TestEngine env;
    engine::Engine& e = env.engine();
    e.scenes().register_scene("transition_scene", app::build_transition_scene);
    e.scenes().register_scene("Target", [](engine::Scene& s) { s.create("Main Camera"); });
    e.screen().set_orientation(c.start);
    // The transition reads its destination from this static, so it must be set before the scene
    // starts.
    app::transition_scene::scene_name = "Target";
    // Capturing begins before the load so that the message logged when the scene starts is
    // included.
    engine::LogCapture capture(e.log());
    e.scenes().load("transition_scene");
    env.frames(1);  // loads the transition screen
    env.frames(1);  // its start: rotation off, the task waits
    EXPECT_TRUE(capture.contains("Transitioning Scene..."));
    const engine::AutoRotation off = e.screen().auto_rotation();
    EXPECT_FALSE(off.to_portrait || off.to_portrait_upside_down || off.to_landscape_left || off.to_landscape_right);
    // The wait began in the previous frame, so this brings it to 0.99 seconds, and the 0.02 below
    // takes it to 1.01, just over the limit.
    env.frames(1, 0.99);
    EXPECT_EQ(e.scenes().active_name(), "transition_scene") << "not before one second";
    EXPECT_EQ(e.screen().device_orientation(), c.start);
    env.frames(1, 0.02);
    // The frame that ends the wait also makes the target active, so no further frame is needed.
    EXPECT_EQ(e.scenes().active_name(), "Target");
    EXPECT_EQ(e.screen().device_orientation(), c.after);
    EXPECT_EQ(e.screen().is_landscape(), c.after == ScreenOrientation::LandscapeLeft || c.after == ScreenOrientation::LandscapeRight);
    EXPECT_EQ(app::transition_scene::scene_name, "Target") << "never reset";
    // The static outlives this engine; without the reset, later tests in the same process would
    // inherit "Target".
    app::transition_scene::scene_name = "MainGUI";
}

INSTANTIATE_TEST_SUITE_P(Transition, TransitionCases,
                         ::testing::Values(TransitionCase { "portrait", ScreenOrientation::Portrait, ScreenOrientation::LandscapeLeft },
                                           TransitionCase { "upside_down", ScreenOrientation::PortraitUpsideDown, ScreenOrientation::LandscapeLeft },
                                           TransitionCase { "landscape_right_stays", ScreenOrientation::LandscapeRight, ScreenOrientation::LandscapeRight }),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- First run --------------------------------------------------------------------------

TEST(FirstRun, StoresIsFirstTimeOnDiskBeforeTheLanguageIsChosen) {
    engine::testing::TestEngine env;
    engine::Engine& e = env.engine();
    app::register_scenes(e.scenes());
    e.scenes().load("MainGUI");
    // Two frames cover loading MainGUI and its first-run check sending the app on to the language
    // screen.
    env.frames(2);
    EXPECT_EQ(e.scenes().active_name(), "choose_language");
    // A separate object reads the file from disk, so values held only in the engine's memory would
    // not pass.
    engine::Preferences reread;
    reread.open(e.prefs().file());
    EXPECT_EQ(reread.get_int(app::prefs::isFirstTime), 1);
    // No language yet shows that the flag was written before the user chose, so closing the app on
    // the language screen still counts as a first run done.
    EXPECT_FALSE(reread.has_key(app::prefs::Language));
    EXPECT_EQ(reread.get_string(app::prefs::VR_Mode), "Panoramic");
}

TEST(FirstRun, SecondStartStaysOnTheBrowser) {
    engine::testing::TestEngine env;
    engine::Engine& e = env.engine();
    // With the flag already stored, the first-run redirect must not happen. The third frame below
    // leaves room for an unwanted one to show.
    e.prefs().set_int(app::prefs::isFirstTime, 1);
    app::register_scenes(e.scenes());
    e.scenes().load("MainGUI");
    env.frames(3);
    EXPECT_EQ(e.scenes().active_name(), "MainGUI");
}

// The toggle callback runs when the stored mode and the current flag disagree: "VR" with the flag
// off toggles once, "VR" with the flag on not at all.
TEST(FirstRun, StoredVrModeOppositeToTheFlagTogglesIt) {
    struct Case { const char* stored; bool flag; int toggles; };
    for (const Case& c : { Case { "VR", false, 1 }, Case { "Panoramic", true, 1 }, Case { "VR", true, 0 }, Case { "Panoramic", false, 0 } }) {
        SCOPED_TRACE(std::string(c.stored) + (c.flag ? " flag on" : " flag off"));
        // Each case gets its own engine so that one stored mode cannot leak into the next.
        engine::testing::TestEngine env;
        env.engine().prefs().set_int(app::prefs::isFirstTime, 1);
        env.engine().prefs().set_string(app::prefs::VR_Mode, c.stored);
        int toggles = 0;
        // The flow returns false when no language screen is needed, and then must leave no scene
        // load queued either.
        EXPECT_FALSE(app::first_run_flow(env.engine(), c.flag, [&] { ++toggles; }));
        EXPECT_EQ(toggles, c.toggles);
        EXPECT_FALSE(env.engine().scenes().load_pending());
    }
}

// ---- Language choice ---------------------------------------------------------------------

TEST(ChooseLanguage, OnOkMapsTheIndexStoresItAndOpensTheBrowser) {
    struct Case { int index; const char* language; };
    // Indexes 0 to 2 select a language, while anything outside that range, here 3 and -1, falls
    // back to English.
    for (const Case& c : { Case { 0, "English" }, Case { 1, "Chinese" }, Case { 2, "French" }, Case { 3, "English" }, Case { -1, "English" } }) {
        SCOPED_TRACE(c.index);
        engine::testing::TestEngine env;
        engine::Engine& e = env.engine();
        app::register_scenes(e.scenes());
        // Without this flag MainGUI would treat the start as a first run and go back to the
        // language screen.
        e.prefs().set_int(app::prefs::isFirstTime, 1);
        e.scenes().load("choose_language");
        env.frames(2);
        auto* chooser = e.scenes().active()->find_component<app::choose_language>();
        ASSERT_NE(chooser, nullptr);
        // Capturing starts after the scene is up because the whole list of lines is compared, and
        // start-up messages would spoil it.
        engine::LogCapture capture(e.log());
        chooser->drop_down_callback(c.index);
        EXPECT_EQ(capture.lines(), (std::vector<std::string> { "In CallBack", std::to_string(c.index) }));
        chooser->onOk();
        // Read before the next frame, which proves that onOk writes the file itself and does not
        // leave it to the scene change.
        engine::Preferences reread;
        reread.open(e.prefs().file());
        EXPECT_EQ(reread.get_string(app::prefs::Language), c.language) << "saved at once";
        env.frames(1);
        EXPECT_EQ(e.scenes().active_name(), "MainGUI");
    }
}

// drop_down_callback is never called here, so the stored value comes from the chooser's initial
// choice.
TEST(ChooseLanguage, ConfirmingWithoutTouchingTheListStoresEnglish) {
    engine::testing::TestEngine env;
    app::register_scenes(env.engine().scenes());
    env.engine().scenes().load("choose_language");
    env.frames(2);
    env.engine().scenes().active()->find_component<app::choose_language>()->onOk();
    EXPECT_EQ(env.engine().prefs().get_string(app::prefs::Language), "English");
}

// ---- Orientation rules -------------------------------------------------------------------

struct OrientationCase {
    const char* name;
    // A plain function pointer taking only the screen; a rule with more parameters needs a wrapper
    // such as viewer_vr.
    void (*rule)(engine::Screen&);
    ScreenOrientation start;
    // The concrete shape the device ends in, while requested_after may be AutoRotation.
    ScreenOrientation device_after;
    ScreenOrientation requested_after;
    engine::AutoRotation flags_after;
};

// These two wrappers bind the bool argument so that both viewer modes fit the table's rule type.
void viewer_vr(engine::Screen& s) { app::apply_viewer_orientation(s, true); }
void viewer_flat(engine::Screen& s) { app::apply_viewer_orientation(s, false); }

// Rows can end in the same shape yet differ in the request: the browser pins Portrait, while the
// language screen ends in AutoRotation. viewer_flat stays in Portrait although its flags allow
// just landscape, because the request is still a fixed Portrait.
const OrientationCase kOrientationCases[] = {
    { "browser_from_landscape", app::apply_browser_orientation, ScreenOrientation::LandscapeLeft, ScreenOrientation::Portrait,
      ScreenOrientation::Portrait, { true, true, false, false } },
    { "language_from_landscape", app::apply_language_orientation, ScreenOrientation::LandscapeRight, ScreenOrientation::Portrait,
      ScreenOrientation::AutoRotation, { true, true, false, false } },
    { "language_keeps_portrait", app::apply_language_orientation, ScreenOrientation::Portrait, ScreenOrientation::Portrait,
      ScreenOrientation::AutoRotation, { true, true, false, false } },
    { "share_from_landscape", app::apply_share_orientation, ScreenOrientation::LandscapeLeft, ScreenOrientation::Portrait,
      ScreenOrientation::Portrait, { true, false, false, false } },
    { "transition_keeps_shape", app::apply_transition_orientation, ScreenOrientation::Portrait, ScreenOrientation::Portrait,
      ScreenOrientation::Portrait, { false, false, false, false } },
    { "viewer_vr_turns_portrait", viewer_vr, ScreenOrientation::Portrait, ScreenOrientation::LandscapeLeft,
      ScreenOrientation::LandscapeLeft, { false, false, true, true } },
    { "viewer_flat_keeps_portrait", viewer_flat, ScreenOrientation::Portrait, ScreenOrientation::Portrait,
      ScreenOrientation::Portrait, { false, false, true, true } },
    { "immediate_browser", app::apply_immediate_browser_orientation, ScreenOrientation::LandscapeLeft, ScreenOrientation::Portrait,
      ScreenOrientation::AutoRotation, { true, true, true, true } },
};

class OrientationCases : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(OrientationCases, EachScreenSetsItsRotationOnEntry) {
    const OrientationCase& c = GetParam();
    engine::Screen screen;
    screen.set_orientation(c.start);
    c.rule(screen);
    EXPECT_EQ(screen.device_orientation(), c.device_after);
    EXPECT_EQ(screen.orientation(), c.requested_after);
    // Flags are compared one at a time so that a failure names the direction that is wrong.
    const engine::AutoRotation& a = screen.auto_rotation();
    EXPECT_EQ(a.to_portrait, c.flags_after.to_portrait);
    EXPECT_EQ(a.to_portrait_upside_down, c.flags_after.to_portrait_upside_down);
    EXPECT_EQ(a.to_landscape_left, c.flags_after.to_landscape_left);
    EXPECT_EQ(a.to_landscape_right, c.flags_after.to_landscape_right);
    // Comparing with LandscapeLeft alone is enough because no row ends in LandscapeRight; a new
    // row that does needs this condition widened.
    EXPECT_EQ(screen.is_landscape(), c.device_after == ScreenOrientation::LandscapeLeft);
}

INSTANTIATE_TEST_SUITE_P(Orientation, OrientationCases, ::testing::ValuesIn(kOrientationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Screen, AutomaticRotationTurnsToAnAllowedOrientationAndFollowsAResizedWindow) {
    engine::Screen screen;
    // The device starts in a shape that the flags then disallow. Setting the flags comes first,
    // and the switch to AutoRotation is what must turn it to Portrait.
    screen.set_orientation(ScreenOrientation::LandscapeLeft);
    screen.set_auto_rotation({ true, false, false, false });
    screen.set_orientation(ScreenOrientation::AutoRotation);
    EXPECT_EQ(screen.device_orientation(), ScreenOrientation::Portrait);
    EXPECT_EQ(screen.width(), 540);
    // 900 by 500 is wider than tall, so the shape becomes landscape even though the flags allow
    // only portrait: the window's size wins over the rotation flags.
    screen.set_size(900, 500);  // the user drags the window wide
    EXPECT_EQ(screen.device_orientation(), ScreenOrientation::LandscapeLeft);
}

} // namespace
