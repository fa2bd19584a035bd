// The immediate-mode calls against the engine's own input: presses, clicks, layout, windows,
// scroll views, enabled, measuring and the record of the last pass.

#include "engine/core/GameObject.h"
#include "engine/core/testing.h"
#include "engine/gui/Gui.h"
#include "engine/input/Input.h"
#include "engine/ui/UiServices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace {

using namespace engine::gui;

// Runs a function as the scene's on_gui.
struct GuiProbe : engine::Component {
    // Not owned: it points at the function held by GuiEnv, so a body replaced there is used from
    // the next pass on.
    std::function<void()>* body;
    explicit GuiProbe(std::function<void()>* b) : body(b) {}
    void on_gui() override {
        // Calling an empty std::function throws, so an empty body draws nothing instead.
        if (*body) (*body)();
    }
};

// An engine with input, UI and GUI attached and one scene whose probe runs the test's body on each
// pass. The scene callback keeps this object's address and the probe that of its body, so a GuiEnv
// must stay where it was built.
class GuiEnv {
public:
    // The services are attached before the scene loads, so its first pass finds them. That pass
    // already runs in here, so whatever the body captures by reference must be declared before the
    // GuiEnv.
    explicit GuiEnv(std::function<void()> body, int width = 1080, int height = 1920) : m_body(std::move(body)) {
        engine::Engine& e = m_test.engine();
        e.screen().set_size(width, height);
        engine::ui::attach_input_and_ui(e);
        attach_gui(e);
        e.scenes().register_scene("GuiTest", [this](engine::Scene& scene) {
            scene.create("Probe").add_component<GuiProbe>(&m_body);
        });
        e.scenes().load("GuiTest");
        m_test.frames(1);
    }
    void frames(int n) { m_test.frames(n, 1.0 / 60.0); }
    engine::Input& input() { return *m_test.engine().service<engine::Input>(); }
    GuiSystem& gui() { return *m_test.engine().service<GuiSystem>(); }
    // Press at the first point, move through the others a frame each, release at the last.
    void gesture(std::vector<glm::vec2> path) {
        // The path needs at least one point. A single point is a tap: it goes down and up at the
        // same place, with a frame between so that the press is seen by itself.
        input().inject_pointer_down(path.front());
        frames(1);
        for (std::size_t i = 1; i < path.size(); ++i) {
            input().inject_pointer_move(path[i]);
            frames(1);
        }
        input().inject_pointer_up(path.back());
        frames(2);
    }
    std::function<void()>& body() { return m_body; }

private:
    engine::testing::TestEngine m_test;
    std::function<void()> m_body;
};

GuiStyle plain() { return GuiStyle {}; }

struct ClickCase {
    const char* name;
    bool enabled;
    std::vector<glm::vec2> path;
    int clicks;
};

// The button covers x 100 to 300 and y 100 to 150. The point (150, 400) is below it, and x = 300
// is already outside, because the far edge (100 + 200) does not belong to the rectangle.
const ClickCase kClickCases[] = {
    { "tap_clicks", true, { { 150, 120 } }, 1 },
    { "released_outside_does_not_click", true, { { 150, 120 }, { 150, 400 } }, 0 },
    { "slid_in_from_outside_does_not_click", true, { { 150, 400 }, { 150, 120 } }, 0 },
    { "disabled_does_not_click", false, { { 150, 120 } }, 0 },
    { "tap_on_the_far_edge_misses", true, { { 300, 120 } }, 0 },
};

class ButtonClicks : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ButtonClicks, OnlyAPressThatStartsAndEndsOnIt) {
    const ClickCase& c = GetParam();
    int clicks = 0;
    GuiEnv env([&] {
        // Set inside the body because the state is given anew on each pass, ahead of the control
        // it applies to.
        set_enabled(c.enabled);
        if (button({ 100, 100, 200, 50 }, "Go", plain())) ++clicks;
    });
    env.gesture(c.path);
    EXPECT_EQ(clicks, c.clicks);
}

// The case names become part of the test names, where gtest allows only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Gui, ButtonClicks, ::testing::ValuesIn(kClickCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Gui, TheButtonDrawnLastTakesThePressAndShowsPressed) {
    int under = 0, over = 0;
    GuiEnv env([&] {
        if (button({ 0, 0, 400, 400 }, "Under", plain())) ++under;
        if (button({ 100, 100, 100, 100 }, "Over", plain())) ++over;
    });
    // The point lies in both buttons, so only the drawing order decides. The pointer stays down
    // while the record is read, as pressed shows only during the press.
    env.input().inject_pointer_down({ 150, 150 });
    env.frames(2);
    const auto& drawn = env.gui().last_pass();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_FALSE(drawn[0].pressed);
    EXPECT_TRUE(drawn[1].pressed);
    env.input().inject_pointer_up({ 150, 150 });
    env.frames(2);
    EXPECT_EQ(under, 0);
    EXPECT_EQ(over, 1);
}

TEST(Gui, AWindowHidesTheControlsUnderItFromPresses) {
    int under = 0, inside = 0;
    GuiEnv env([&] {
        if (button({ 0, 0, 1080, 1000 }, "Row", plain())) ++under;
        window(0, { 100, 100, 400, 300 }, [&](int) {
            if (button({ 0, 0, 400, 100 }, "Open", plain())) ++inside;
        }, "", plain());
    });
    // The window spans y 100 to 400 and its button only 100 to 200, so y = 350 hits the window
    // alone. The press must stop there and not reach the row underneath.
    env.gesture({ { 300, 350 } });  // the window's empty part
    EXPECT_EQ(under, 0);
    EXPECT_EQ(inside, 0);
    env.gesture({ { 300, 150 } });  // its button, at window (0..400, 0..100)
    EXPECT_EQ(inside, 1);
    env.gesture({ { 600, 600 } });
    EXPECT_EQ(under, 1);
    const auto& drawn = env.gui().last_pass();
    // The record follows the order of drawing: the row, the window, then the window's content.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[1].kind, GuiKind::Window);
    EXPECT_EQ(drawn[2].window, 0);
    // The button was given relative to the window, at (0, 0). The record holds screen coordinates,
    // so the window's corner (100, 100) is added.
    EXPECT_EQ(drawn[2].rect, (GuiRect { 100, 100, 400, 100 }));
}

TEST(Gui, LayoutStacksControlsInTheirAreaWithSpacesAndOptions) {
    GuiStyle fixed;
    fixed.fixed_height = 40;
    GuiEnv env([&] {
        layout::space(30);
        layout::box("top", fixed);
        begin_area({ 100, 200, 300, 500 });
        // The maximum wins over the asked width: 500 is cut to 250, although the area is 300 wide.
        layout::button("a", fixed, { .width = 500, .max_width = 250 });
        layout::space(10);
        // The height given in the options replaces the style's fixed 40.
        layout::label("b", fixed, { .height = 60 });
        end_area();
    });
    env.frames(1);
    const auto& drawn = env.gui().last_pass();
    ASSERT_EQ(drawn.size(), 3u);
    // Outside an area the layout runs down the whole screen: 30 of space, then a box of the full
    // width 1080.
    EXPECT_EQ(drawn[0].rect, (GuiRect { 0, 30, 1080, 40 }));
    EXPECT_EQ(drawn[1].rect, (GuiRect { 100, 200, 250, 40 }));
    // The area starts its own stack at y = 200: the button takes 40 and the space 10, which puts
    // the label at 250.
    EXPECT_EQ(drawn[2].rect, (GuiRect { 100, 250, 300, 60 }));
}

TEST(Gui, ADragScrollsTheViewWithinItsContentAndClicksNothing) {
    glm::vec2 scroll { 0.0f };
    int clicks = 0;
    GuiStyle row;
    row.fixed_height = 100;
    GuiEnv env([&] {
        // The scroll position lives with the caller: the returned value must be kept and passed in
        // again on the next pass, or the view would not move.
        scroll = layout::begin_scroll_view(scroll, { .height = 500 });
        for (int i = 0; i < 10; ++i)
            if (layout::button("row " + std::to_string(i), row)) ++clicks;
        layout::end_scroll_view();
    });
    env.frames(1);
    env.gesture({ { 300, 400 }, { 300, 300 }, { 300, 150 } });
    // The finger moves up from 400 to 150, and the content follows by the same 250.
    EXPECT_FLOAT_EQ(scroll.y, 250.0f);
    EXPECT_EQ(clicks, 0) << "a drag is not a click";
    env.gesture({ { 300, 450 }, { 300, 0 } });  // would pass the content's end: 1000 - 500
    // Another 450 on top of 250 would be 700. The limit is the content's 1000 less the view's 500.
    EXPECT_FLOAT_EQ(scroll.y, 500.0f);
    env.gesture({ { 300, 50 } });  // the first visible row is row 5, at content y 500
    EXPECT_EQ(clicks, 1);
    const auto& drawn = env.gui().last_pass();
    // Ten rows after the record of the scroll view itself. Scrolled rows stay listed: row 0 is at
    // -500 and marked not visible, while row 5, at index 6, is at the top of the view.
    ASSERT_EQ(drawn.size(), 11u);
    EXPECT_EQ(drawn[1].rect.y, 0.0f - 500.0f);
    EXPECT_FALSE(drawn[1].visible);
    EXPECT_TRUE(drawn[6].visible);
}

TEST(Gui, MeasuresTextWithPaddingAndWrapping) {
    const engine::ui::EstimateMeasure measure;  // half an em per Latin character
    GuiStyle style;
    style.font_size = 20;
    style.padding = GuiOffset { 5, 5, 7, 7 };
    // At size 20 a character is 10 wide, so the five letters take 50. One line is 23 high, and the
    // padding adds 5 + 5 across and 7 + 7 down.
    EXPECT_EQ(style.calc_size("Hello", measure), glm::vec2(50 + 10, 23 + 14));
    EXPECT_FLOAT_EQ(style.calc_height("aaaa bbbb cccc", 60, measure), 23 + 14) << "not wrapped";
    style.word_wrap = true;
    // Each word is 40 wide and two with their space are 90, more than the 60 given, so every word
    // gets a line of its own.
    EXPECT_FLOAT_EQ(style.calc_height("aaaa bbbb cccc", 60, measure), 3 * 23 + 14);
    // A line break in the text starts a new line, and the width is that of the longest line: four
    // characters, 40.
    EXPECT_EQ(style.calc_size("ab\nabcd", measure), glm::vec2(40 + 10, 2 * 23 + 14));
}

TEST(Gui, TheRecordOfTheLastPassListsEachControl) {
    bool show = true;
    GuiEnv env([&] {
        box({ 0, 0, 1080, 100 }, "", plain());
        if (show) label({ 10, 10, 100, 20 }, "Hello \"you\"", plain());
        set_enabled(false);
        button({ 10, 40, 100, 20 }, "Later", plain());
    });
    env.frames(1);
    // The quotes in the label's text would break the parse here if they were written unescaped.
    auto json = nlohmann::json::parse(env.gui().last_pass_json());
    ASSERT_EQ(json.size(), 3u);
    EXPECT_EQ(json[0]["kind"], "box");
    EXPECT_EQ(json[1]["kind"], "label");
    EXPECT_EQ(json[1]["text"], "Hello \"you\"");
    EXPECT_EQ(json[1]["rect"]["x"], 10);
    EXPECT_EQ(json[2]["kind"], "button");
    EXPECT_EQ(json[2]["enabled"], false);
    // The body captured this flag by reference, so the next pass leaves the label out.
    show = false;
    env.frames(1);
    EXPECT_EQ(env.gui().last_pass().size(), 2u) << "only what the last pass drew";
}

} // namespace
