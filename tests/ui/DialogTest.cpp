/*
 * Tests text fields, the modal dialog, notices, the busy sign and key scripts. Where the logic is
 * a plain function of its arguments, such as visible_range, shown_at, dot_alpha or
 * keys_from_script, the tests call it with chosen values and need no input. The field and dialog
 * tests build a small scene through UiEnv, send it taps, text or keys, and look at the components.
 * Injected text and keys are followed by a frame before the result is checked.
 */
#include "UiTestScene.h"
#include "engine/platform/Shell.h"
#include "engine/ui/BusyIndicator.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ModalDialog.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toast.h"

#include <gtest/gtest.h>

namespace {

using namespace uitest;

// ---- Sideways scrolling of a long text -------------------------------------------------------

// Ten pixels per byte, so that widths are easy to count.
class FixedMeasure final : public TextMeasure {
public:
    // Counts bytes, not characters, and ignores the second argument: an é is two bytes in UTF-8
    // and so 20 pixels wide.
    float width(std::string_view utf8, float) const override { return 10.0f * float(utf8.size()); }
};

// The caret, first and the expected range are byte offsets into the shown text, and the end of the
// range is exclusive.
struct RangeCase {
    const char* name;
    const char* shown;
    std::size_t caret;
    std::size_t first;  // the previous scroll position
    float width;
    VisibleRange expected;
};

// A width of 50 holds five bytes, so a caret at 16 shows 11 to 16. For "abcdefg" a start of 5
// would leave room unused, so it falls back to 2. A width of 40 holds two é, bytes 6 to 10. In the
// last row byte 2 is the middle of the first é, so the start moves to 1, and the eight bytes from
// there fill the 80 pixels.
const RangeCase kRangeCases[] = {
    { "short_text_shows_whole", "abc", 3, 0, 100, { 0, 3 } },
    { "caret_at_end_of_long_text_shows_its_tail", "abcdefghijklmnop", 16, 0, 50, { 11, 16 } },
    { "caret_at_start_shows_the_head", "abcdefghijklmnop", 0, 11, 50, { 0, 5 } },
    { "caret_inside_the_view_keeps_the_scroll", "abcdefghijklmnop", 8, 6, 50, { 6, 11 } },
    { "caret_left_of_the_view_scrolls_back_to_it", "abcdefghijklmnop", 3, 8, 50, { 3, 8 } },
    { "text_shortened_under_the_view_scrolls_back", "abcdefg", 7, 5, 50, { 2, 7 } },
    { "multibyte_boundaries_are_kept", "ééééé", 10, 0, 40, { 6, 10 } },
    { "start_inside_a_code_point_moves_to_its_start", "aéééé", 9, 2, 80, { 1, 9 } },
};

class RangeCases : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeCases, KeepsTheCaretInViewAndFillsTheField) {
    const RangeCase& c = GetParam();
    const VisibleRange got = visible_range(c.shown, c.caret, c.first, c.width, 20.0f, FixedMeasure {});
    EXPECT_EQ(got.first, c.expected.first);
    EXPECT_EQ(got.last, c.expected.last);
}

// The names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(InputField, RangeCases, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two fields one above the other: "User" (centre 270,430 from the top-left) and "Pass".
void two_fields(engine::Scene&, engine::GameObject& canvas) {
    // At 60 high and 100 apart the fields leave a gap of 40, so a tap on one cannot hit the other.
    for (auto [name, y] : { std::pair { "User", 50.0f }, std::pair { "Pass", -50.0f } }) {
        engine::GameObject& o = child(canvas, name, box(0, y, 300, 60));
        auto& f = o.add_component<InputField>();
        f.set_text_component(&child(o, "Text", box(0, 0, 280, 50)).add_component<Text>());
    }
}

TEST(InputField, CtrlVPastesTheClipboardAsOneLineAndTabMovesBetweenFields) {
    UiEnv ui(two_fields);
    InputField* user = ui.find("Canvas/User").get_component<InputField>();
    InputField* pass = ui.find("Canvas/Pass").get_component<InputField>();
    // The trailing line break must be missing from the field afterwards, but still be on the
    // clipboard.
    ui.engine().shell().copy_to_clipboard("ana@example.org\n");
    ui.tap({ 270, 430 });
    ASSERT_TRUE(user->focused());
    // Typed first, so the check also shows that pasting adds to the text instead of replacing it.
    ui.input().inject_text("x");
    ui.frames(1);
    // Both keys of the chord go in before the frame runs, so the field meets them together.
    for (const std::string& key : engine::Input::keys_from_script("Ctrl+V")) ui.input().inject_key(key);
    ui.frames(1);
    EXPECT_EQ(user->text(), "xana@example.org");
    EXPECT_EQ(ui.engine().shell().clipboard_text(), "ana@example.org\n") << "pasting leaves the clipboard";

    ui.input().inject_key("Tab");
    ui.frames(1);
    EXPECT_FALSE(user->focused());
    EXPECT_TRUE(pass->focused()) << "one Tab moves one field on, not two";
    ui.input().inject_key("Tab");
    ui.frames(1);
    EXPECT_TRUE(user->focused()) << "Tab wraps around";
    // Going back from the first field wraps to the last.
    for (const std::string& key : engine::Input::keys_from_script("Shift+Tab")) ui.input().inject_key(key);
    ui.frames(1);
    EXPECT_TRUE(pass->focused());
}

TEST(InputField, ALongTextScrollsSoTheLabelNeverOverflows) {
    UiEnv ui(two_fields);
    InputField* user = ui.find("Canvas/User").get_component<InputField>();
    ui.tap({ 270, 430 });
    const std::string long_text(200, 'w');
    ui.input().inject_text(long_text);
    ui.frames(1);
    EXPECT_EQ(user->text(), long_text);
    const std::string& label = user->text_component()->text();
    EXPECT_LT(label.size(), long_text.size());
    EXPECT_GT(label.size(), 3u);
    // The label holds only the visible part. Start plus length equal to the full 200 bytes means
    // that part is the tail, where typing left the caret.
    EXPECT_EQ(user->view_start() + label.size(), long_text.size()) << "the caret's end is in view";
    user->move_home(false);
    ui.frames(1);
    EXPECT_EQ(user->view_start(), 0u);
}

// ---- Modal dialog ----------------------------------------------------------------------------

TEST(ModalDialog, BlocksTheScreenBelowWhileShownAndItsButtonsWork) {
    int below = 0, yes = 0;
    // Set by the scene builder while UiEnv is constructed. The No listener captures the variable
    // by reference and reads it only when tapped, so it must outlive the scene.
    ModalDialog* dialog = nullptr;
    UiEnv ui([&](engine::Scene&, engine::GameObject& canvas) {
        engine::GameObject& b = child(canvas, "Below", box(0, 300, 200, 100));
        b.add_component<Image>();
        b.add_component<Button>().add_listener([&] { ++below; });
        dialog = &ModalDialog::create(canvas, "Dialog");
        dialog->heading()->set_text("Delete?");
        dialog->add_button("Yes", "Yes", kBlack, [&] { ++yes; });
        dialog->add_button("No", "No", kBlack, [&] { dialog->hide(); });
    });
    // Boxes count y upwards from the canvas centre, taps downwards from the top: as 50 lies at 430
    // for the User field, 300 lies at 180.
    const glm::vec2 below_at { 270, 180 };
    EXPECT_FALSE(dialog->shown());
    // Shows that this point does hit the button; without it, the unchanged count under the dialog
    // would prove nothing.
    ui.tap(below_at);
    EXPECT_EQ(below, 1);

    dialog->show();
    ui.frames(1);
    ASSERT_TRUE(dialog->shown());
    ui.tap(below_at);
    EXPECT_EQ(below, 1) << "the blocker takes the touch";
    ASSERT_EQ(dialog->buttons().size(), 2u);
    // Rects count y from the bottom and taps from the top, hence height minus y: at a height of
    // 960, 600 becomes 360. The check is an EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    const auto centre_of = [&](const Button* button) {
        const std::optional<Rect> r = screen_rect_of(button->game_object());
        EXPECT_TRUE(r.has_value());
        return glm::vec2 { r->center().x, float(ui.engine().screen().height()) - r->center().y };
    };
    const glm::vec2 yes_at = centre_of(dialog->buttons()[0].get());
    const glm::vec2 no_at = centre_of(dialog->buttons()[1].get());
    EXPECT_LT(yes_at.x, no_at.x) << "buttons in a row, in the order added";
    ui.tap(yes_at);
    EXPECT_EQ(yes, 1);
    ui.tap(no_at);
    EXPECT_FALSE(dialog->shown());
    ui.tap(below_at);
    EXPECT_EQ(below, 2);
}

// ---- Notices and the busy sign ---------------------------------------------------------------

TEST(Toast, ANoticeShowsForAFewSecondsAndFadesOut) {
    engine::testing::TestEngine env;
    engine::Shell& shell = env.engine().shell();
    EXPECT_FALSE(engine::ui::Toast::shown_at(shell, 0.0)) << "nothing before the first notice";
    // Moves the clock on, so the notice is not given at time zero.
    env.frames(10);
    // No frame runs between this and share_text, so it is the time of the notice, and ages can be
    // added to it without waiting.
    const double given = env.engine().time();
    shell.share_text("Tower", "ABC123", "Share");
    EXPECT_EQ(shell.clipboard_text(), "ABC123");
    const auto at = [&](double age) { return engine::ui::Toast::shown_at(shell, given + age); };
    ASSERT_TRUE(at(0.0));
    EXPECT_EQ(at(0.0)->text, "Copied to the clipboard: Tower");
    EXPECT_FLOAT_EQ(at(1.0)->alpha, 1.0f);
    // Halfway through the fade the alpha is one half: with 4 seconds in all and 1 of fading, that
    // would be age 3.5.
    ASSERT_TRUE(at(Toast::kSeconds - Toast::kFadeSeconds / 2));
    EXPECT_NEAR(at(Toast::kSeconds - Toast::kFadeSeconds / 2)->alpha, 0.5f, 1e-3);
    // The end is exclusive: at exactly kSeconds the notice is gone.
    EXPECT_FALSE(at(Toast::kSeconds));
}

TEST(BusyIndicator, OneDotAtATimeIsLitAndTheLightMovesOn) {
    const double third = BusyIndicator::kCycleSeconds / BusyIndicator::kDots;
    for (int step = 0; step < BusyIndicator::kDots; ++step) {
        // Aims at the middle of a dot's share, away from the change to the next. Starting five
        // whole cycles in also checks that the pattern repeats.
        const double t = 5.0 * BusyIndicator::kCycleSeconds + third * (step + 0.5);
        for (int dot = 0; dot < BusyIndicator::kDots; ++dot) {
            const float a = BusyIndicator::dot_alpha(dot, t);
            EXPECT_GE(a, 0.25f);
            EXPECT_LE(a, 1.0f);
            if (dot == step) EXPECT_FLOAT_EQ(a, 1.0f);
            else EXPECT_LT(a, 0.5f);
        }
    }
}

TEST(Input, ScriptChordsPressModifiersFirst) {
    using V = std::vector<std::string>;
    EXPECT_EQ(engine::Input::keys_from_script("Ctrl+V"), (V { "Left Ctrl", "V" }));
    EXPECT_EQ(engine::Input::keys_from_script("Shift+Tab"), (V { "Left Shift", "Tab" }));
    EXPECT_EQ(engine::Input::keys_from_script("Return"), (V { "Return" }));
    // A lone plus is a key, not a separator; in "Ctrl++" the first separates and the second is the
    // key.
    EXPECT_EQ(engine::Input::keys_from_script("+"), (V { "+" }));
    EXPECT_EQ(engine::Input::keys_from_script("Ctrl++"), (V { "Left Ctrl", "+" }));
}

} // namespace
