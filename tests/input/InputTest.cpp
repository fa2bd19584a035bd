#include "engine/core/Transform.h"
#include "engine/core/testing.h"
#include "engine/input/Input.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

using engine::TouchPhase;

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
    EXPECT_EQ(t.input.touch(0).position, glm::vec2(10, 860));
    t.frame();
    EXPECT_EQ(t.input.touch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(t.input.touch(0).delta_position, glm::vec2(0));
    t.input.inject_pointer_move({ 15, 90 });
    t.input.inject_pointer_move({ 20, 80 });
    t.frame(0.25);
    EXPECT_EQ(t.input.touch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(t.input.touch(0).delta_position, glm::vec2(10, 20)) << "all moves of the frame add up";
    EXPECT_NEAR(t.input.touch(0).delta_time, 0.35, 1e-9) << "since the last change, the press";
    t.input.inject_pointer_up({ 20, 80 });
    t.frame();
    EXPECT_EQ(t.input.touch(0).phase, TouchPhase::Ended);
    t.frame();
    EXPECT_EQ(t.input.touch_count(), 0);
}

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
    e.button.y = 960;
    t.env.engine().dispatch_event(e);
    SDL_Event k {};
    k.type = SDL_KEYDOWN;
    k.key.keysym.sym = SDLK_ESCAPE;
    t.env.engine().dispatch_event(k);
    SDL_Event text {};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "é中");
    t.env.engine().dispatch_event(text);
    t.frame();
    ASSERT_EQ(t.input.touch_count(), 1);
    EXPECT_EQ(t.input.touch(0).position, glm::vec2(100, 0));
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
    EXPECT_NEAR(back.z, 355.0f, 1e-3);
}

} // namespace
