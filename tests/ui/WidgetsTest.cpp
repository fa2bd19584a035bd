/*
 * Drives buttons, input fields, drop-downs and cloned templates in a headless scene, mostly
 * through injected taps and keys as a user would. Each test builds its widgets in the UiEnv
 * callback, which runs inside the constructor, then injects input and runs frames so that it is
 * dispatched. Results come back through listeners that write to locals of the test; those locals
 * are declared before the UiEnv so that they outlive the scene. Taps count y from the window's top
 * and layout rects from its bottom, in a window of 540 x 960.
 */
#include "UiTestScene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Templates.h"
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

namespace {

using namespace uitest;

// A 200 x 100 button at the screen's centre, (170..370, 430..530) from the top-left, with a
// "Label" text child and a press counter component.
struct PressCounter : engine::Component {
    // Points to the test's counter and does not own it; the counter must live longer than the
    // scene.
    int* downs;
    explicit PressCounter(int* d) : downs(d) {}
    // Sits beside the Button on the same object, to show that the press reaches the object's other
    // components too.
    void on_pointer_down(const engine::PointerEvent&) override { ++*downs; }
};

struct ButtonCase {
    const char* name;
    bool interactable;
    std::vector<glm::vec2> path;  // press at the first point, move through the rest, release at the last
    int clicks;
};

// The label covers (180, 460) to (240, 500), so (200, 470) hits the text and the press has to find
// its way up to the button. The wobble strays 5 px from the press point and still counts as a tap,
// while a release at y 700 is well below the button's edge at 530.
const ButtonCase kButtonCases[] = {
    { "tap_clicks", true, { { 270, 480 } }, 1 },
    { "tap_on_the_label_clicks_the_button", true, { { 200, 470 } }, 1 },
    { "not_interactable_does_not_click", false, { { 270, 480 } }, 0 },
    { "released_outside_does_not_click", true, { { 270, 480 }, { 270, 700 } }, 0 },
    { "small_wobble_still_clicks", true, { { 270, 480 }, { 274, 483 }, { 272, 481 } }, 1 },
    { "tap_beside_it_does_nothing", true, { { 20, 20 } }, 0 },
};

class ButtonCases : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(ButtonCases, ClicksOnlyWhenPressedAndReleasedOnIt) {
    const ButtonCase& c = GetParam();
    // Both counters are captured by reference and therefore come before the UiEnv.
    int clicks = 0;
    int downs = 0;
    UiEnv ui([&](engine::Scene&, engine::GameObject& canvas) {
        engine::GameObject& o = child(canvas, "Button", box(0, 0, 200, 100));
        o.add_component<Image>();
        auto& b = o.add_component<Button>();
        b.set_interactable(c.interactable);
        b.add_listener([&] { ++clicks; });
        o.add_component<PressCounter>(&downs);
        engine::GameObject& label = child(o, "Label", box(-60, 0, 60, 40));
        // Made a raycast target so that the label, which lies over the button's image, is what the
        // pointer hits.
        label.add_component<Text>("Go").set_raycast_target(true);
    });
    ui.input().inject_pointer_down(c.path.front());
    ui.frames(1);
    for (std::size_t i = 1; i < c.path.size(); ++i) {
        ui.input().inject_pointer_move(c.path[i]);
        // One frame for each move, so that the positions are handled one after the other and not
        // just the last.
        ui.frames(1);
    }
    ui.input().inject_pointer_up(c.path.back());
    ui.frames(2);
    EXPECT_EQ(clicks, c.clicks);
    // The table has one press beside the button, at x 20; the others start at 200 or more. The
    // button that is not interactable still counts one press, because blocking the click does not
    // keep the event from the object.
    const bool on_button = c.path.front().x > 100;
    EXPECT_EQ(downs, on_button ? 1 : 0) << "the button's object hears of the press";
}

INSTANTIATE_TEST_SUITE_P(Button, ButtonCases, ::testing::ValuesIn(kButtonCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Button, PressedAndDisabledLooksTintTheTarget) {
    UiEnv ui([](engine::Scene&, engine::GameObject& canvas) {
        engine::GameObject& o = child(canvas, "Button", box(0, 0, 200, 100));
        // No target graphic is set, so the tint goes to the image on the button's own object. Red
        // at 0.5 beside the ones would show a tint that replaces the colour instead of multiplying
        // it.
        o.add_component<Image>(Color { 0.5f, 1, 1, 1 });
        o.add_component<Button>();
    });
    Image* image = ui.find("Canvas/Button").get_component<Image>();
    Button* button = ui.find("Canvas/Button").get_component<Button>();
    ui.input().inject_pointer_down({ 270, 480 });
    ui.frames(1);
    EXPECT_TRUE(button->pressed());
    // The pressed tint multiplies the image's own green of 1 by 0.78.
    EXPECT_FLOAT_EQ(image->drawn_color().g, 0.78f);
    ui.input().inject_pointer_up({ 270, 480 });
    ui.frames(2);
    // drawn_color is the tinted result; the image's own colour is unchanged, so it returns exactly
    // after the release.
    EXPECT_EQ(image->drawn_color(), (Color { 0.5f, 1, 1, 1 }));
    button->set_interactable(false);
    ui.frames(1);
    // The disabled tint halves the alpha.
    EXPECT_FLOAT_EQ(image->drawn_color().a, 0.5f);
}

// ---- Input field --------------------------------------------------------------------------

struct EditStep {
    enum Op { Insert, Backspace, Delete, Left, Right, ShiftLeft, ShiftRight, Home, End, SelectAll } op;
    // Read by Insert alone; the other operations leave it empty.
    const char* text { "" };
};

struct EditCase {
    const char* name;
    std::vector<EditStep> steps;
    const char* text;
    // A byte offset into the UTF-8 text, not a count of characters: after "中x" it is 3 + 1 = 4.
    std::size_t caret;
    ContentType type;
    const char* shown;
    // Counted in code points, 0 for no limit. It stands last so that cases without a limit can
    // leave it out.
    std::size_t limit { 0 };
};

// Calls the field's editing methods directly, without focus or key events. The flag of the move
// methods says whether the selection is extended, as with Shift held, or dropped.
void apply(InputField& f, const EditStep& s) {
    switch (s.op) {
    case EditStep::Insert: f.insert(s.text); break;
    case EditStep::Backspace: f.backspace(); break;
    case EditStep::Delete: f.delete_forward(); break;
    case EditStep::Left: f.move_left(false); break;
    case EditStep::Right: f.move_right(false); break;
    case EditStep::ShiftLeft: f.move_left(true); break;
    case EditStep::ShiftRight: f.move_right(true); break;
    case EditStep::Home: f.move_home(false); break;
    case EditStep::End: f.move_end(false); break;
    case EditStep::SelectAll: f.select_all(); break;
    }
}

// Edits work on whole code points while the caret counts bytes: "密码ab" ends at 3 + 3 + 1 + 1 = 8
// and shows four stars. In left_collapses_a_selection "cd" is selected, and Left goes to the
// selection's start at 2 without a further step, so the dash lands between "ab" and "cd". The
// literal with invalid bytes is split in two because a hex escape would otherwise take the
// following b as another digit.
const EditCase kEditCases[] = {
    { "backspace_removes_a_whole_code_point", { { EditStep::Insert, "café" }, { EditStep::Backspace } }, "caf", 3, ContentType::Standard, "caf" },
    { "caret_steps_over_multibyte", { { EditStep::Insert, "中文" }, { EditStep::Left }, { EditStep::Insert, "x" } }, "中x文", 4, ContentType::Standard, "中x文" },
    { "delete_forward_at_home", { { EditStep::Insert, "été" }, { EditStep::Home }, { EditStep::Delete } }, "té", 0, ContentType::Standard, "té" },
    { "selection_is_replaced", { { EditStep::Insert, "hello" }, { EditStep::ShiftLeft }, { EditStep::ShiftLeft }, { EditStep::Insert, "p!" } }, "help!", 5, ContentType::Standard, "help!" },
    { "select_all_then_backspace", { { EditStep::Insert, "abc" }, { EditStep::SelectAll }, { EditStep::Backspace } }, "", 0, ContentType::Standard, "" },
    { "password_masks_each_code_point", { { EditStep::Insert, "密码ab" } }, "密码ab", 8, ContentType::Password, "****" },
    { "invalid_utf8_is_dropped", { { EditStep::Insert, "a\xff\xfe" "b\xe4\xb8" } }, "ab", 2, ContentType::Standard, "ab" },
    { "line_breaks_are_dropped", { { EditStep::Insert, "a\nb\r" } }, "ab", 2, ContentType::Standard, "ab" },
    { "limit_counts_code_points", { { EditStep::Insert, "日本語です" } }, "日本語", 9, ContentType::Standard, "日本語", 3 },
    { "left_collapses_a_selection", { { EditStep::Insert, "abcd" }, { EditStep::ShiftLeft }, { EditStep::ShiftLeft }, { EditStep::Left }, { EditStep::Insert, "-" } }, "ab-cd", 3, ContentType::Standard, "ab-cd" },
    { "backspace_at_start_is_nothing", { { EditStep::Insert, "a" }, { EditStep::Home }, { EditStep::Backspace } }, "a", 0, ContentType::Standard, "a" },
};

class EditCases : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditCases, EditsUtf8TextAndMasksPasswords) {
    const EditCase& c = GetParam();
    InputField* field = nullptr;
    UiEnv ui([&](engine::Scene&, engine::GameObject& canvas) {
        engine::GameObject& o = child(canvas, "Field", box(0, 0, 300, 60));
        // Assigned during the scene's build, which the UiEnv constructor runs, so the pointer is
        // set before the steps below use it.
        field = &o.add_component<InputField>();
        field->set_text_component(&child(o, "Text", box(0, 0, 280, 50)).add_component<Text>());
        field->set_content_type(c.type);
        field->set_character_limit(c.limit);
    });
    for (const EditStep& s : c.steps) apply(*field, s);
    EXPECT_EQ(field->text(), c.text);
    EXPECT_EQ(field->caret(), c.caret);
    EXPECT_EQ(field->display_text(), c.shown);
    // No frame has run since the edits, so the field must update its label as part of each edit.
    EXPECT_EQ(field->text_component()->text(), c.shown) << "the label shows the masked text";
}

INSTANTIATE_TEST_SUITE_P(InputField, EditCases, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InputField, TapFocusesTypingEntersReturnSubmitsAndATapElsewhereEndsTheEdit) {
    // Collects each finished edit in order, to show how often the listener ran and with which
    // text.
    std::vector<std::string> ended;
    UiEnv ui([&](engine::Scene&, engine::GameObject& canvas) {
        engine::GameObject& o = child(canvas, "Field", box(0, 0, 300, 60));
        auto& f = o.add_component<InputField>();
        f.set_text_component(&child(o, "Text", box(0, 0, 280, 50)).add_component<Text>());
        auto& placeholder = child(o, "Placeholder", box(0, 0, 280, 50)).add_component<Text>("e-mail");
        f.set_placeholder(&placeholder);
        f.on_end_edit([&](const std::string& t) { ended.push_back(t); });
    });
    InputField* f = ui.find("Canvas/Field").get_component<InputField>();
    // Dropped, not kept for later: the text after focusing contains none of it.
    ui.input().inject_text("ignored");
    ui.frames(1);
    EXPECT_EQ(f->text(), "") << "typing without focus goes nowhere";
    ui.tap({ 270, 480 });
    ASSERT_TRUE(f->focused());
    ui.input().inject_text("ana@");
    ui.frames(1);
    // A second chunk is inserted at the caret, after the first, including characters of more than
    // one byte.
    ui.input().inject_text("été.fr");
    ui.frames(1);
    EXPECT_EQ(f->text(), "ana@été.fr");
    // The placeholder is switched off while the field holds text.
    EXPECT_FALSE(f->placeholder()->enabled());
    // Return both takes the focus away and reports the text, once.
    ui.input().inject_key("Return");
    ui.frames(1);
    EXPECT_FALSE(f->focused());
    EXPECT_EQ(ended, (std::vector<std::string> { "ana@été.fr" }));
    ui.tap({ 270, 480 });
    // After the second tap the caret is at the end, so this removes the final r.
    ui.input().inject_key("Backspace");
    ui.frames(1);
    // Outside the field, which spans x 120 to 420: losing the focus this way ends the edit and
    // reports it as Return does.
    ui.tap({ 20, 20 });
    EXPECT_FALSE(f->focused());
    EXPECT_EQ(ended.back(), "ana@été.f");
}

// ---- Drop-down and templates ---------------------------------------------------------------

TEST(Dropdown, TapOpensTheListAnItemChoosesAndATapBesideCloses) {
    std::vector<int> changes;
    UiEnv ui([&](engine::Scene&, engine::GameObject& canvas) {
        engine::GameObject& o = child(canvas, "Dropdown", box(0, 0, 300, 60));
        o.add_component<Image>();
        auto& d = o.add_component<Dropdown>();
        d.set_caption_text(&child(o, "Label", box(0, 0, 300, 60)).add_component<Text>());
        // Setting the options shows the first one as the caption without reporting a change, as
        // the final list of changes confirms.
        d.set_options({ "English", "中文", "Français" });
        d.on_value_changed([&](int v) { changes.push_back(v); });
    });
    Dropdown* d = ui.find("Canvas/Dropdown").get_component<Dropdown>();
    EXPECT_EQ(d->caption_text()->text(), "English");
    ui.tap({ 270, 480 });
    ASSERT_TRUE(d->expanded());
    // Rows are named after their index and option, counted from 0.
    engine::GameObject* item = ui.scene().find("Item 2: Français");
    ASSERT_NE(item, nullptr);
    // Rows hang below the drop-down: item 2 is the third row under it.
    EXPECT_EQ(*screen_rect_of(*item), (Rect { { 120, 270 }, { 420, 330 } }));
    // The row's middle is at y 300 from the bottom; subtracting from the window height of 960
    // turns it into the tap's y from the top.
    ui.tap({ 270, 960 - 300 });
    EXPECT_FALSE(d->expanded());
    EXPECT_EQ(d->value(), 2);
    EXPECT_EQ(d->caption_text()->text(), "Français");
    ui.tap({ 270, 480 });
    ui.tap({ 10, 10 });  // beside the list: closes without a change
    EXPECT_FALSE(d->expanded());
    EXPECT_EQ(changes, (std::vector<int> { 2 }));
    EXPECT_EQ(ui.scene().find_any("Canvas/Blocker"), nullptr) << "the list and its blocker are gone";
}

TEST(Templates, ACloneGetsItsOwnComponentsWiredToItsOwnObjects) {
    UiEnv ui([](engine::Scene&, engine::GameObject& canvas) {
        engine::GameObject& row = child(canvas, "Row", box(0, 0, 300, 60));
        row.add_component<Image>();
        auto& b = row.add_component<Button>();
        Text& t = child(row, "Caption", box(0, 0, 300, 60)).add_component<Text>("template");
        // The target is the child's text, not the row's own image, so the clone has a reference
        // between objects that must be redirected to its own copy.
        b.set_target_graphic(&t);
        // The template itself is inactive and stays so; instantiate_template is expected to return
        // an active clone all the same.
        row.set_active(false);
        child(canvas, "List", box(0, 0, 300, 300));
    });
    engine::GameObject& list = ui.find("Canvas/List");
    engine::GameObject& copy = instantiate_template(ui.find("Canvas/Row"), list);
    ASSERT_TRUE(copy.active_in_hierarchy());
    Text* caption = copy.find_child("Caption")->get_component<Text>();
    // Changing the clone and then reading the template shows that the two do not share a Text.
    caption->set_text("copy");
    EXPECT_EQ(ui.find("Canvas/Row/Caption").get_component<Text>()->text(), "template");
    EXPECT_EQ(copy.get_component<Button>()->target_graphic(), caption) << "points into the clone, not the template";
    int clicks = 0;
    // Added to the clone alone. Clone and template both lie around (270, 480), so the tap could
    // reach either by position, and the count of 1 shows which one took it.
    copy.get_component<Button>()->add_listener([&] { ++clicks; });
    ui.tap({ 270, 480 });
    EXPECT_EQ(clicks, 1) << "the clone takes taps; the inactive template does not";
}

} // namespace
