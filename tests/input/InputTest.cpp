/*
 * Checks how mouse, finger, wheel, key, text and gyroscope input turns into the state that
 * engine::Input shows for a frame. Events go in through the inject calls or as SDL events
 * dispatched to the engine; apart from the gyroscope, the tests read their effect after running
 * the next frame. Points go in measured from the top-left of a 540 x 960 window and come out
 * measured from the bottom-left, so y is flipped throughout.
 */
#include "engine/core/Transform.h"
#include "engine/core/testing.h"
#include "engine/input/Input.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

using engine::TouchPhase;

// input must be declared after env: it is built on that engine and has to be destroyed before it.
struct InputEnv {
    engine::testing::TestEngine env;
    engine::Input input { env.engine() };
    void frame(double step = 0.1) { env.frames(1, step); }
};

TEST(Input, MouseBecomesTouchZeroFromTheBottomLeftThroughEveryPhase) {
    InputEnv t;
    t.input.inject_pointer_down({ 10, 100 });  // 540 x 960 portrait
    t.frame();
    ASSERT_EQ(t.input.touch_count(), 1);
    EXPECT_EQ(t.input.touch(0).phase, TouchPhase::Began);
    // 960 - 100 = 860, counted from the bottom.
    EXPECT_EQ(t.input.touch(0).position, glm::vec2(10, 860));
    t.frame();
    EXPECT_EQ(t.input.touch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(t.input.touch(0).delta_position, glm::vec2(0));
    t.input.inject_pointer_move({ 15, 90 });
    t.input.inject_pointer_move({ 20, 80 });
    // The two moves lead from (10, 100) to (20, 80), which is 10 to the right and 20 upwards. The
    // time adds the 0.1 s of the stationary frame to this 0.25 s.
    t.frame(0.25);
    EXPECT_EQ(t.input.touch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(t.input.touch(0).delta_position, glm::vec2(10, 20)) << "all moves of the frame add up";
    EXPECT_NEAR(t.input.touch(0).delta_time, 0.35, 1e-9) << "since the last change, the press";
    t.input.inject_pointer_up({ 20, 80 });
    t.frame();
    EXPECT_EQ(t.input.touch(0).phase, TouchPhase::Ended);
    // Ended is shown for one frame, then the touch is gone.
    t.frame();
    EXPECT_EQ(t.input.touch_count(), 0);
}

// The release is held back for a frame, so code that looks once per frame cannot miss a quick tap.
TEST(Input, PressAndReleaseInOneFrameStillShowBeganThenEnded) {
    InputEnv t;
    t.input.inject_pointer_down({ 5, 5 });
    t.input.inject_pointer_up({ 5, 5 });
    t.frame();
    ASSERT_EQ(t.input.touch_count(), 1);
    EXPECT_EQ(t.input.touch(0).phase, TouchPhase::Began);
    t.frame();
    ASSERT_EQ(t.input.touch_count(), 1);
    EXPECT_EQ(t.input.touch(0).phase, TouchPhase::Ended);
}

TEST(Input, SdlEventsFeedTouchesKeysAndText) {
    InputEnv t;
    // SDL comes with the window in the app; here the test brings it, and keys get SDL's names.
    ASSERT_STREQ(SDL_GetKeyName(SDLK_ESCAPE), "Escape");
    SDL_Event e {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 100;
    // The bottom edge of the window, which becomes y = 0.
    e.button.y = 960;
    t.env.engine().dispatch_event(e);
    SDL_Event k {};
    k.type = SDL_KEYDOWN;
    k.key.keysym.sym = SDLK_ESCAPE;
    t.env.engine().dispatch_event(k);
    SDL_Event text {};
    text.type = SDL_TEXTINPUT;
    // Two characters of two and three bytes in UTF-8, so text must pass through as bytes and not
    // be cut to ASCII.
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "é中");
    t.env.engine().dispatch_event(text);
    t.frame();
    ASSERT_EQ(t.input.touch_count(), 1);
    EXPECT_EQ(t.input.touch(0).position, glm::vec2(100, 0));
    // Escape counts as the back key as well as under its own name. back_pressed reports the press,
    // key_held the state.
    EXPECT_TRUE(t.input.back_pressed());
    EXPECT_TRUE(t.input.key_held("Escape"));
    EXPECT_EQ(t.input.text_input(), "é中");
    t.frame();
    EXPECT_FALSE(t.input.back_pressed()) << "down only in the frame of the press";
    EXPECT_TRUE(t.input.key_held("Escape")) << "held until released";
    EXPECT_EQ(t.input.text_input(), "");
    k.type = SDL_KEYUP;
    t.env.engine().dispatch_event(k);
    t.frame();
    EXPECT_FALSE(t.input.key_held("Escape"));
}

// Follows two fingers and a mouse through overlapping presses. The index in touch() closes up when
// a finger leaves, while finger_id stays with its finger.
TEST(Input, FingersAreTouchesInTheOrderTheyWentDownAndTheMouseWaitsUntilTheyLift) {
    InputEnv t;
    SDL_Event f {};
    f.type = SDL_FINGERDOWN;
    // SDL's own id is not passed on: 41 becomes finger_id 0, and 5 below becomes 1.
    f.tfinger.fingerId = 41;
    f.tfinger.x = 0.5f;  // fractions of the 540 x 960 window
    f.tfinger.y = 0.25f;
    t.env.engine().dispatch_event(f);
    SDL_Event copy {};  // SDL's mouse copy of the finger is not a second touch
    copy.type = SDL_MOUSEBUTTONDOWN;
    copy.button.which = SDL_TOUCH_MOUSEID;
    copy.button.button = SDL_BUTTON_LEFT;
    t.env.engine().dispatch_event(copy);
    t.frame();
    ASSERT_EQ(t.input.touch_count(), 1);
    EXPECT_EQ(t.input.touch(0).finger_id, 0);
    // 0.5 x 540 = 270 across; 0.25 x 960 = 240 from the top is 720 from the bottom.
    EXPECT_EQ(t.input.touch(0).position, glm::vec2(270, 720));
    EXPECT_EQ(t.input.touch(0).phase, TouchPhase::Began);
    t.input.inject_finger_down(5, { 100, 100 });
    t.input.inject_pointer_down({ 300, 300 });  // the mouse while a finger is down: ignored
    t.frame();
    ASSERT_EQ(t.input.touch_count(), 2);
    EXPECT_EQ(t.input.touch(0).position, glm::vec2(270, 720)) << "the first finger stays touch 0";
    EXPECT_EQ(t.input.touch(1).phase, TouchPhase::Began);
    t.input.inject_finger_move(5, { 110, 100 });
    // Reuses the first event, so the finger that lifts is again 41.
    f.type = SDL_FINGERUP;
    t.env.engine().dispatch_event(f);
    t.frame();
    EXPECT_EQ(t.input.touch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(t.input.touch(1).phase, TouchPhase::Moved);
    EXPECT_EQ(t.input.touch(1).delta_position, glm::vec2(10, 0));
    t.frame();
    ASSERT_EQ(t.input.touch_count(), 1);
    EXPECT_EQ(t.input.touch(0).finger_id, 1) << "the second finger keeps its number";
    t.input.inject_finger_up(5, { 110, 100 });
    // One frame shows Ended and the next drops the touch; only then is the mouse tried again.
    t.frame();
    t.frame();
    EXPECT_EQ(t.input.touch_count(), 0);
    t.input.inject_pointer_down({ 20, 20 });
    t.frame();
    ASSERT_EQ(t.input.touch_count(), 1) << "no finger down: the mouse is touch 0 again";
    EXPECT_EQ(t.input.touch(0).position, glm::vec2(20, 940));
}

// Steps from SDL and from a script add up, 2 + 1 = 3, and the sum starts from zero in the next
// frame.
TEST(Input, TheWheelCountsItsStepsForOneFrame) {
    InputEnv t;
    SDL_Event w {};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = 2;
    t.env.engine().dispatch_event(w);
    t.input.inject_wheel(1.0f);
    t.frame();
    EXPECT_EQ(t.input.wheel_delta(), 3.0f);
    t.frame();
    EXPECT_EQ(t.input.wheel_delta(), 0.0f);
}

// No release is sent after the focus is lost, so the touch has to end by itself, as Cancelled
// rather than Ended.
TEST(Input, ScriptKeysAndFocusLossCancelTheTouch) {
    InputEnv t;
    t.input.inject_key("back");
    t.input.inject_pointer_down({ 1, 1 });
    t.frame();
    EXPECT_TRUE(t.input.back_pressed());
    SDL_Event focus {};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    t.env.engine().dispatch_event(focus);
    t.frame();
    ASSERT_EQ(t.input.touch_count(), 1);
    EXPECT_EQ(t.input.touch(0).phase, TouchPhase::Cancelled);
    EXPECT_FALSE(t.input.back_pressed());
}

// The attitude is an empty optional until a reading exists, so test gyro_available() before using
// it. A script's reading counts at once, without a frame.
TEST(Input, GyroscopeIsAbsentUntilASensorOrAScriptSuppliesIt) {
    InputEnv t;
    t.frame();
    EXPECT_FALSE(t.input.gyro_available());
    EXPECT_FALSE(t.input.gyro_attitude().has_value());
    t.input.inject_gyro(10.0f, 45.0f, -5.0f);
    ASSERT_TRUE(t.input.gyro_available());
    const glm::vec3 back = engine::quat_to_euler(*t.input.gyro_attitude());
    EXPECT_NEAR(back.x, 10.0f, 1e-3);
    EXPECT_NEAR(back.y, 45.0f, 1e-3);
    // The angles pass through a quaternion and come back between 0 and 360, so -5 reads as 355.
    EXPECT_NEAR(back.z, 355.0f, 1e-3);
}

} // namespace
