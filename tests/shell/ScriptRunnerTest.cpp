// The script runner played in-process on the injected clock: every input command reaches the UI.
#include "app/cli/ScriptRunner.h"
#include "app/shell/UiBuild.h"
#include "engine/core/GameObject.h"
#include "engine/core/testing.h"
#include "engine/input/Input.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiServices.h"

#include <gtest/gtest.h>

namespace {

using namespace engine::ui;

// Adds one in each frame that reports a back press, so a total of 1 also shows that one key
// command counts for a single frame. The counter belongs to the test. The Input service must be
// attached before this updates, as it is used unchecked.
struct BackCounter : engine::Component {
    int* count;
    explicit BackCounter(int* c) : count(c) {}
    void update() override {
        if (engine().service<engine::Input>()->back_pressed()) ++*count;
    }
};

TEST(ScriptRunner, PlaysTapsTypingKeysGyroAndDragsThenQuits) {
    engine::testing::TestEngine env;
    engine::Engine& e = env.engine();
    attach_input_and_ui(e);
    int backs = 0;
    e.scenes().register_scene("Form", [&](engine::Scene& s) {
        engine::GameObject& canvas = app::ui_build::canvas(s);
        engine::GameObject& field = app::ui_build::rect(canvas, "Field", app::ui_build::centered(0, 300, 300, 60));
        auto& input = field.add_component<InputField>();
        input.set_text_component(&app::ui_build::label(field, "Text", "", 24));
        engine::GameObject& view = app::ui_build::rect(canvas, "View", app::ui_build::centered(0, -100, 300, 400));
        view.add_component<Image>();
        // The content hangs from the top edge, as wide as the view and 2000 tall in a view 400
        // tall. That leaves 1600 to scroll, so the drag of 200 meets no end.
        RectLayout top;
        top.anchor_min = { 0, 1 };
        top.anchor_max = { 1, 1 };
        top.pivot = { 0.5f, 1 };
        top.size_delta = { 0, 2000 };
        engine::GameObject& content = app::ui_build::rect(view, "Content", top);
        auto& scroll = view.add_component<ScrollRect>();
        scroll.set_content(content.get_component<RectTransform>());
        // With inertia the content could move on after the release, and the final offset would no
        // longer be the drag distance.
        scroll.set_inertia(false);
        s.create("Keys").add_component<BackCounter>(&backs);
    });
    e.scenes().load("Form");
    // The view covers x 120 to 420 and y 380 to 780 from the top of the screen, so both ends of
    // the drag lie in it. Backspace takes off the last letter, leaving "héllo wörl".
    auto commands = app::parse_script("tap-object Field\ntype héllo wörld\nkey Backspace\ngyro 10 20 0\n"
                                      "drag 270 700 270 500 0.25\nkey back\nwait 0.5\nexpect-scene Form\n");
    ASSERT_TRUE(commands.has_value());
    app::ScriptRunner runner(e, std::move(*commands), {});
    runner.start();
    // The script ends by quitting the engine. The cap of 1000 frames, about 17 seconds on the test
    // clock, stops the loop if it never does.
    int frames = 0;
    while (!e.quitting() && frames++ < 1000) env.frames(1, 1.0 / 60.0);
    ASSERT_TRUE(runner.finished());
    EXPECT_FALSE(runner.failed());
    engine::Scene& scene = *e.scenes().active();
    EXPECT_EQ(scene.find("Canvas/Field")->get_component<InputField>()->text(), "héllo wörl");
    EXPECT_TRUE(e.service<engine::Input>()->gyro_available());
    // Dragged 200 px up on a 540 x 960 screen at scale 1 (the drag threshold included).
    EXPECT_NEAR(scene.find("Canvas/View/Content")->get_component<RectTransform>()->anchored_position().y, 200.0f, 0.5f);
    EXPECT_EQ(backs, 1);
}

TEST(ScriptRunner, AMissingObjectFailsTheRunButPlaysOn) {
    engine::testing::TestEngine env;
    engine::Engine& e = env.engine();
    attach_input_and_ui(e);
    e.scenes().register_scene("Empty", [](engine::Scene& s) { app::ui_build::canvas(s); });
    e.scenes().load("Empty");
    engine::LogCapture capture(e.log());
    // The tap fails on the first line, and the screenshot message from the second shows that the
    // script went on. The parse result is used unchecked, so this text must parse.
    app::ScriptRunner runner(e, *app::parse_script("tap-object Nowhere\nscreenshot a.png\nexpect-scene Empty\n"), {});
    runner.start();
    for (int i = 0; i < 20 && !e.quitting(); ++i) env.frames(1, 0.1);
    EXPECT_TRUE(runner.failed());
    EXPECT_TRUE(capture.contains("script line 1: tap-object: no active UI object \"Nowhere\" in Empty"));
    EXPECT_TRUE(capture.contains("script line 2: screenshot a.png: no renderer in this run"));
    EXPECT_TRUE(capture.contains("Script finished with failures"));
}

} // namespace
