/*
 * Checks how UI rectangles are computed, hit, scrolled and sliced. Tables of cases drive the plain
 * functions for layout, clamping and slicing, while hit-testing, nesting and dragging run in a
 * UiEnv scene, where a frame has to pass before injected input or a new window size shows. Rects
 * and raycast points are in pixels from the window's bottom-left, but injected pointer positions
 * count y from the top. The scene's canvas is 540 x 960 at scale 1, so its centre, where box()
 * anchors by default, is (270, 480).
 */
#include "UiTestScene.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UiTree.h"

#include <gtest/gtest.h>

namespace {

using namespace uitest;

struct LayoutCase {
    const char* name;
    RectLayout layout;
    // The parent's rect in screen pixels; the layout's own offsets and sizes are in canvas units
    // and are multiplied by scale.
    Rect parent;
    float scale;
    Rect expected;
};

RectLayout make(glm::vec2 amin, glm::vec2 amax, glm::vec2 pivot, glm::vec2 pos, glm::vec2 size) {
    // Fixes the positional order of RectLayout's members, which the table below relies on.
    return RectLayout { amin, amax, pivot, pos, size };
}

// Away from the origin, so a result that forgot the parent's own position would not match. It
// stands before the table because the table copies it during initialisation, which runs from top
// to bottom.
const Rect kParent { { 100, 200 }, { 500, 600 } };  // 400 x 400

// The anchors pick a point or a span of the parent, the position shifts it, and the pivot says
// which point of the rect lands there. For offset_from_centre the point is (300, 400) + (10, -20)
// = (310, 380), and half of 100 x 50 to each side gives (260, 355) to (360, 405). With stretched
// anchors the size is added to the span: 400 - 20 = 380 wide. At scale 2 an added -10 becomes -20,
// while the span of 400 stays as it is.
const LayoutCase kLayoutCases[] = {
    { "centred", make({ .5f, .5f }, { .5f, .5f }, { .5f, .5f }, { 0, 0 }, { 100, 50 }), kParent, 1, { { 250, 375 }, { 350, 425 } } },
    { "offset_from_centre", make({ .5f, .5f }, { .5f, .5f }, { .5f, .5f }, { 10, -20 }, { 100, 50 }), kParent, 1, { { 260, 355 }, { 360, 405 } } },
    { "top_left_anchor_and_pivot", make({ 0, 1 }, { 0, 1 }, { 0, 1 }, { 5, -5 }, { 40, 30 }), kParent, 1, { { 105, 565 }, { 145, 595 } } },
    { "pivot_moves_the_rect_not_the_point", make({ .5f, .5f }, { .5f, .5f }, { 1, 0 }, { 0, 0 }, { 100, 50 }), kParent, 1, { { 200, 400 }, { 300, 450 } } },
    { "stretched_with_margins", make({ 0, 0 }, { 1, 1 }, { .5f, .5f }, { 0, 0 }, { -20, -40 }), kParent, 1, { { 110, 220 }, { 490, 580 } } },
    { "bottom_strip", make({ 0, 0 }, { 1, 0 }, { .5f, 0 }, { 0, 10 }, { 0, 60 }), kParent, 1, { { 100, 210 }, { 500, 270 } } },
    { "canvas_scale_applies_to_offsets_and_sizes", make({ .5f, .5f }, { .5f, .5f }, { .5f, .5f }, { 10, 0 }, { 100, 50 }), kParent, 2, { { 220, 350 }, { 420, 450 } } },
    { "stretch_ignores_scale_of_the_span", make({ 0, 0 }, { 1, 1 }, { .5f, .5f }, { 0, 0 }, { -10, 0 }), kParent, 2, { { 110, 200 }, { 490, 600 } } },
};

class LayoutCases : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutCases, RectFollowsAnchorsPivotAndOffsets) {
    const LayoutCase& c = GetParam();
    const Rect r = layout_rect(c.layout, c.parent, c.scale);
    // Compared without a tolerance: the cases use halves and whole numbers, which floats hold
    // exactly.
    EXPECT_EQ(r.min, c.expected.min);
    EXPECT_EQ(r.max, c.expected.max);
}

// The case's name becomes part of the test's name, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layout, LayoutCases, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Canvas, ScaleMatchesTheReferenceByWidthHeightOrBetween) {
    // A match of 0 follows the width, 1 the height. At 0.5 the two ratios are blended as a
    // geometric mean: 960 x 540 against 540 x 960 gives 1.78 and 0.5625, whose product is 1, so
    // the scale is 1; a plain average would give about 1.17.
    struct Case { glm::vec2 screen; float match; float expected; };
    for (const Case& c : { Case { { 1080, 1920 }, 0.5f, 2.0f }, Case { { 540, 960 }, 0.0f, 1.0f },
                           Case { { 960, 540 }, 0.0f, 960.0f / 540.0f }, Case { { 960, 540 }, 1.0f, 540.0f / 960.0f },
                           Case { { 960, 540 }, 0.5f, 1.0f }, Case { { 270, 480 }, 0.5f, 0.5f } }) {
        SCOPED_TRACE(::testing::Message() << c.screen.x << "x" << c.screen.y << " match " << c.match);
        EXPECT_NEAR(Canvas::scale_for(c.screen, { 540, 960 }, c.match), c.expected, 1e-5);
    }
}

TEST(Canvas, NestedObjectsFollowTheWindowAndItsScale) {
    UiEnv ui([](engine::Scene&, engine::GameObject& canvas) {
        engine::GameObject& panel = child(canvas, "Panel", box(0, 0, 200, 100, { 0, 0 }));
        // Puts the panel's bottom-left corner on the window's, so it covers (0, 0) to (200, 100).
        panel.get_component<RectTransform>()->set_pivot({ 0, 0 });
        // Centred 10 in and 10 down from the panel's top-right corner, at (190, 90), so its edges
        // touch the panel's.
        child(panel, "Corner", box(-10, -10, 20, 20, { 1, 1 }));
    });
    EXPECT_EQ(*screen_rect_of(ui.find("Canvas/Panel/Corner")), (Rect { { 180, 80 }, { 200, 100 } }));
    ui.engine().screen().set_shape_sizes(1080, 1920);  // the same phone at twice the pixels
    // The canvas takes up the new size during a frame; the rects read below depend on it.
    ui.frames(1);
    EXPECT_FLOAT_EQ(ui.scene().find("Canvas")->get_component<Canvas>()->scale_factor(), 2.0f);
    EXPECT_EQ(*screen_rect_of(ui.find("Canvas/Panel/Corner")), (Rect { { 360, 160 }, { 400, 200 } }));
    // An object without a canvas above it has no screen rect, which is reported as an empty
    // optional and not as a zero rect.
    EXPECT_FALSE(screen_rect_of(ui.scene().create("Outside")).has_value()) << "outside every canvas";
}

// ---- Hit-testing -------------------------------------------------------------------------

struct HitScene {
    // Each child is there for one rule of the raycast, and siblings created later lie on top.
    // Places are offsets from the centre (270, 480): Front, at +50, covers x 220 to 420 over
    // Back's 70 to 470.
    static void build(engine::Scene&, engine::GameObject& canvas) {
        child(canvas, "Back", box(0, 0, 400, 400)).add_component<Image>();
        child(canvas, "Front", box(50, 0, 200, 200)).add_component<Image>();  // later sibling: on top
        engine::GameObject& hidden = child(canvas, "Hidden", box(-150, 150, 50, 50));
        hidden.add_component<Image>();
        hidden.set_active(false);
        child(canvas, "Ghost", box(150, 150, 50, 50)).add_component<Image>().set_raycast_target(false);
        engine::GameObject& popup = child(canvas, "Popup", box(-150, -150, 60, 60));
        popup.add_component<Image>();
        // A canvas of its own with overridden sorting lifts the popup above Cover, which is a
        // later sibling and covers the popup completely.
        auto& nested = popup.add_component<Canvas>();
        nested.set_override_sorting(true);
        nested.set_sort_order(10);
        child(canvas, "Cover", box(-150, -150, 100, 100)).add_component<Image>();  // later, but sorts below the popup
        engine::GameObject& view = child(canvas, "View", box(0, 300, 200, 100));
        view.add_component<Image>();
        // No content is set; the component is here because it clips what lies below it. The view
        // spans y 730 to 830 and Item y 755 to 905, so Item's upper half is cut off.
        view.add_component<ScrollRect>();
        child(view, "Item", box(0, 50, 200, 150)).add_component<Image>();  // mostly outside the view
    }
};

struct HitCase {
    const char* name;
    glm::vec2 point;  // bottom-left pixels; the screen is 540 x 960, centre (270, 480)
    const char* expected;  // object name, nullptr for nothing
};

// Points are chosen against those rects. (80, 290) is in Cover's 70 to 170 but left of the popup,
// which begins at 90. (270, 850) is inside Item but above the view's top at 830, and Back ends at
// 680, so nothing is hit.
const HitCase kHitCases[] = {
    { "topmost_wins", { 320, 480 }, "Front" },
    { "below_where_front_is_absent", { 120, 480 }, "Back" },
    { "inactive_object_is_not_hit", { 120, 630 }, "Back" },
    { "non_target_passes_through", { 420, 630 }, "Back" },
    { "nested_canvas_sorts_over_later_siblings", { 120, 330 }, "Popup" },
    { "cover_outside_the_popup", { 80, 290 }, "Cover" },
    { "content_inside_the_viewport", { 270, 790 }, "Item" },
    { "content_clipped_outside_the_viewport", { 270, 850 }, nullptr },
    { "empty_space", { 5, 5 }, nullptr },
};

class HitCases : public ::testing::TestWithParam<HitCase> {};

TEST_P(HitCases, RaycastFindsTheTopmostLiveTarget) {
    UiEnv ui(HitScene::build);
    const HitCase& c = GetParam();
    Graphic* hit = raycast(ui.scene(), c.point);
    if (!c.expected) {
        // The message dereferences hit, which is fine because the streamed part runs only when the
        // check fails, that is when hit is not null.
        EXPECT_EQ(hit, nullptr) << hit->game_object().path();
        return;
    }
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->game_object().name(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Hit, HitCases, ::testing::ValuesIn(kHitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Scrolling ---------------------------------------------------------------------------

struct ClampCase {
    const char* name;
    Rect content;
    // The shift that brings the content back, not its final position.
    glm::vec2 expected;
};

const Rect kView { { 0, 0 }, { 100, 100 } };

// The view is 100 x 100 at the origin. Content whose top is at 90 leaves a gap of 10 and is moved
// up by 10; a bottom at 20 is moved down by 20. Content smaller than the view cannot fill it, so
// it is aligned to the top-left: left edge 10 to 0 and top edge 70 to 100 give (-10, 30).
const ClampCase kClampCases[] = {
    { "inside_range_untouched", { { -50, -100 }, { 150, 150 } }, { 0, 0 } },
    { "top_pulled_down_is_pushed_back", { { -50, -150 }, { 150, 90 } }, { 0, 10 } },
    { "bottom_pulled_up_is_pushed_back", { { -50, 20 }, { 150, 260 } }, { 0, -20 } },
    { "left_gap_closed", { { 30, -100 }, { 230, 150 } }, { -30, 0 } },
    { "right_gap_closed", { { -150, -100 }, { 80, 150 } }, { 20, 0 } },
    { "short_content_sticks_to_the_top_left", { { 10, 20 }, { 60, 70 } }, { -10, 30 } },
};

class ClampCases : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ClampCases, ContentNeverLeavesAGap) {
    const ClampCase& c = GetParam();
    const glm::vec2 d = clamp_correction(kView, c.content, true, true);
    EXPECT_EQ(d, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Scroll, ClampCases, ::testing::ValuesIn(kClampCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScrollRect, DragScrollsClampsAndCoastsAfterRelease) {
    UiEnv ui([](engine::Scene&, engine::GameObject& canvas) {
        engine::GameObject& view = child(canvas, "View", box(0, 0, 200, 300));
        view.add_component<Image>();
        RectLayout top;
        top.anchor_min = { 0, 1 };
        top.anchor_max = { 1, 1 };
        top.pivot = { 0.5f, 1 };
        // 1000 high in a view of 300, so the content's y position runs from 0 at the top to 700 at
        // the bottom.
        top.size_delta = { 0, 1000 };
        engine::GameObject& content = child(view, "Content", top);
        view.add_component<ScrollRect>().set_content(content.get_component<RectTransform>());
    });
    ScrollRect* scroll = ui.find("Canvas/View").get_component<ScrollRect>();
    RectTransform* content = ui.find("Canvas/View/Content").get_component<RectTransform>();
    // Dragging down at the top: clamped, nothing moves.
    ui.input().inject_pointer_down({ 270, 400 });
    ui.frames(1);
    // y counts from the top here, so 400 to 500 is a downward drag.
    ui.input().inject_pointer_move({ 270, 500 });
    ui.frames(1);
    EXPECT_EQ(content->anchored_position().y, 0.0f);
    // Dragging up 220 px from there scrolls the content up 220 px.
    for (int y = 480; y >= 280; y -= 20) {
        ui.input().inject_pointer_move({ 270, float(y) });
        ui.frames(1);
    }
    EXPECT_NEAR(content->anchored_position().y, 220.0f, 0.01f);
    ui.input().inject_pointer_up({ 270, 280 });
    ui.frames(1);
    // Taken after the release frame, so that later movement can come from inertia alone.
    const float released = content->anchored_position().y;
    EXPECT_GT(glm::length(scroll->velocity()), 0.0f);
    ui.frames(10);
    EXPECT_GT(content->anchored_position().y, released) << "keeps moving with inertia";
    // Ten seconds at 60 frames a second, enough for the coasting to reach the edge, where the
    // velocity must be cleared too.
    ui.frames(600);
    EXPECT_NEAR(content->anchored_position().y, 700.0f, 0.01f) << "stopped at the bottom edge";
    EXPECT_EQ(scroll->velocity(), glm::vec2(0.0f));
    EXPECT_NEAR(scroll->normalized_position().y, 0.0f, 1e-4);
    // Normalized y is 1 at the top and 0 at the bottom, the reverse of the anchored position.
    scroll->set_normalized_position({ 0, 1 });
    EXPECT_NEAR(content->anchored_position().y, 0.0f, 0.01f);
}

} // namespace

namespace {

// ---- Nine-slice ------------------------------------------------------------------------

TEST(Image, SlicedSpriteKeepsItsBordersAndStretchesTheMiddle) {
    Sprite sprite;
    sprite.texture_id = 1;
    sprite.size = { 100, 50 };
    sprite.border = { 10, 5, 20, 15 };  // left, bottom, right, top
    const Rect rect { { 0, 0 }, { 300, 200 } };
    const auto pieces = slice_pieces(rect, sprite, ImageType::Sliced);
    // An assertion, because the indexing below needs nine pieces. They run row by row from the
    // bottom-left: 0 is that corner, 4 the middle, 8 the top-right.
    ASSERT_EQ(pieces.size(), 9u);
    EXPECT_EQ(pieces[0].screen, (Rect { { 0, 0 }, { 10, 5 } })) << "bottom-left corner unscaled";
    EXPECT_EQ(pieces[4].screen, (Rect { { 10, 5 }, { 280, 185 } })) << "the middle takes the rest";
    EXPECT_EQ(pieces[8].screen, (Rect { { 280, 185 }, { 300, 200 } }));
    // The borders as fractions of the sprite's 100 x 50: 10/100 and 5/50 at the low side, 1 -
    // 20/100 and 1 - 15/50 at the high side.
    EXPECT_EQ(pieces[4].uv, (Rect { { 0.1f, 0.1f }, { 0.8f, 0.7f } }));
    EXPECT_EQ(slice_pieces(rect, sprite, ImageType::Simple).size(), 1u);
    // Smaller than its borders: the borders shrink together and nothing is drawn inside out.
    for (const ImagePiece& p : slice_pieces(Rect { { 0, 0 }, { 15, 10 } }, sprite, ImageType::Sliced)) {
        // The borders need 30 x 20 and the rect is 15 x 10, so they are halved and leave the
        // middle no width. A piece of zero width must therefore be left out, not returned.
        EXPECT_GT(p.screen.width(), 0.0f);
        EXPECT_LE(p.screen.max.x, 15.0f);
        EXPECT_LE(p.screen.max.y, 10.0f);
    }
}

} // namespace
