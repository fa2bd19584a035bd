// Lists and grids placed from their content, and a scroll view's content sized by them.

#include "UiTestScene.h"

#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/VerticalLayoutGroup.h"

#include <gtest/gtest.h>

namespace {

using namespace uitest;

// A content panel 400 wide at the top of a 400 x 300 "View" scroll view (canvas scale 1, the
// window's bottom-left at 0, 0), holding `rows` children of the given heights.
engine::GameObject& content_panel(engine::GameObject& canvas) {
    engine::GameObject& view = child(canvas, "View", box(0, 0, 400, 300, { 0, 0 }));
    // Replaces the whole layout, in the order anchor min, anchor max, pivot, position, size. The
    // pivot at 0, 0 is what puts the view's bottom-left corner, and not its centre, on the
    // window's.
    view.get_component<RectTransform>()->set_layout({ { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 400, 300 } });
    RectLayout top;
    // Anchored along the view's top edge with a top pivot: the width follows the view, and the
    // height, 0 at first, grows downwards once a layout group fits it.
    top.anchor_min = { 0, 1 };
    top.anchor_max = { 1, 1 };
    top.pivot = { 0.5f, 1 };
    top.size_delta = { 0, 0 };
    engine::GameObject& content = child(view, "Content", top);
    view.add_component<ScrollRect>().set_content(content.get_component<RectTransform>());
    return content;
}

TEST(VerticalLayoutGroup, RowsStackWithSpacingAndPaddingAndSizeTheScrollContent) {
    UiEnv ui([](engine::Scene&, engine::GameObject& canvas) {
        engine::GameObject& content = content_panel(canvas);
        auto& list = content.add_component<VerticalLayoutGroup>();
        // The order is left, right, top, bottom, as the expected rects show: x runs from 10 to 400
        // - 20 = 380, and the first row starts 5 below the top.
        list.set_padding({ 10, 20, 5, 15 });
        list.set_spacing({ 0, 8 });
        // Without this the content would keep its height of 0, and the scroll view would have no
        // range to scroll.
        list.set_fit_height(true);
        // The width of 30 is there to be overwritten: the list makes each row 400 - 10 - 20 = 370
        // wide and keeps its height.
        for (float h : { 100.0f, 50.0f, 200.0f }) child(content, "Row" + std::to_string(int(h)), box(0, 0, 30, h));
    });
    ui.frames(1);
    const Rect a = ui.find("Canvas/View/Content/Row100").get_component<RectTransform>()->screen_rect();
    const Rect b = ui.find("Canvas/View/Content/Row50").get_component<RectTransform>()->screen_rect();
    const Rect c = ui.find("Canvas/View/Content/Row200").get_component<RectTransform>()->screen_rect();
    // The view's top is at y 300; rows as wide as the content inside its padding.
    EXPECT_EQ(a.min, glm::vec2(10, 195));
    EXPECT_EQ(a.max, glm::vec2(380, 295));
    // Each row starts 8 below the one before: 195 - 8 = 187, then 137 - 8 = 129. The last row ends
    // at -71, below the view's bottom at 0.
    EXPECT_EQ(b.max.y, 187.0f);
    EXPECT_EQ(b.min.y, 137.0f);
    EXPECT_EQ(c.max.y, 129.0f);
    EXPECT_EQ(c.min.y, -71.0f);
    auto* group = ui.find("Canvas/View/Content").get_component<VerticalLayoutGroup>();
    EXPECT_EQ(group->content_height(), 5 + 100 + 8 + 50 + 8 + 200 + 15.0f);
    // The fitted height is written to the RectTransform itself, which is where the scroll view
    // gets its range: 386 - 300 = 86.
    EXPECT_EQ(ui.find("Canvas/View/Content").get_component<RectTransform>()->size_delta().y, 386.0f);

    // The content now scrolls exactly as far as the list reaches: to its bottom, no further.
    ScrollRect* scroll = ui.find("Canvas/View").get_component<ScrollRect>();
    // Far beyond the range on purpose, so the clamp decides. The content moves up 86 and the last
    // row's bottom goes from -71 to 15.
    scroll->scroll_by({ 0, 10000 });
    const Rect after = ui.find("Canvas/View/Content/Row200").get_component<RectTransform>()->screen_rect();
    EXPECT_EQ(after.min.y, 15.0f) << "the last row's bottom padding sits on the view's bottom";

    // A row that goes away closes the gap at the next frame.
    ui.find("Canvas/View/Content/Row50").destroy();
    ui.frames(2);
    // The row and one spacing go together: 386 - 50 - 8 = 328.
    EXPECT_EQ(group->content_height(), 5 + 100 + 8 + 200 + 15.0f);
}

TEST(GridLayoutGroup, FixedCellsFillRowsAndTheWidthDecidesTheColumns) {
    // A columns value of 0 lets the width decide, any other value fixes the count. first_x is
    // measured from the grid's left edge and is not read for the case without children.
    struct Case { float width; int columns; int children; bool centre; int expected_columns; float expected_height; float first_x; };
    for (const Case& c : {
             // Heights are the paddings, the rows and the gaps between rows. Five cells in 3
             // columns make 2 rows: 10 + 2 * 100 + 10 + 10 = 230. With no cells just the two
             // paddings remain, 20, and no spacing is counted.
             Case { 400, 0, 5, false, 3, 10 + 2 * 100 + 10 + 10, 10 },   // (400 - 20 + 10) / (110) = 3.5 -> 3 columns
             Case { 400, 2, 5, false, 2, 10 + 3 * 100 + 2 * 10 + 10, 10 },
             Case { 400, 0, 2, true, 3, 10 + 100 + 10, 10 + (380 - 210) / 2.0f },  // two cells centred
             Case { 90, 0, 3, false, 1, 10 + 3 * 100 + 2 * 10 + 10, 10 },   // narrower than a cell: still one column
             Case { 400, 0, 0, false, 3, 20, 0 } }) {
        SCOPED_TRACE(::testing::Message() << c.width << " wide, " << c.children << " cells");
        UiEnv ui([&c](engine::Scene&, engine::GameObject& canvas) {
            engine::GameObject& content = child(canvas, "Grid", box(0, 0, c.width, 10, { 0, 1 }));
            RectLayout l = content.get_component<RectTransform>()->layout();
            // With the pivot at the top-left the grid's top stays put while fitting changes its
            // height from the initial 10.
            l.pivot = { 0, 1 };
            content.get_component<RectTransform>()->set_layout(l);
            auto& grid = content.add_component<GridLayoutGroup>();
            grid.set_cell_size({ 100, 100 });
            grid.set_spacing({ 10, 10 });
            grid.set_padding({ 10, 10, 10, 10 });
            grid.set_columns(c.columns);
            grid.set_centre_columns(c.centre);
            grid.set_fit_height(true);
            // Cells start as 1 x 1, so the 100 x 100 checked below can come from the grid alone.
            for (int i = 0; i < c.children; ++i) child(content, "Cell" + std::to_string(i), box(0, 0, 1, 1));
        });
        ui.frames(1);
        auto* grid = ui.find("Canvas/Grid").get_component<GridLayoutGroup>();
        EXPECT_EQ(grid->columns_used(), c.expected_columns);
        EXPECT_EQ(grid->content_height(), c.expected_height);
        // There is no Cell0 here, and ui.find() dereferences its result, so the lookups below must
        // not run.
        if (c.children == 0) continue;
        const Rect grid_rect = ui.find("Canvas/Grid").get_component<RectTransform>()->screen_rect();
        const Rect first = ui.find("Canvas/Grid/Cell0").get_component<RectTransform>()->screen_rect();
        EXPECT_EQ(first.min.x - grid_rect.min.x, c.first_x);
        EXPECT_EQ(grid_rect.max.y - first.max.y, 10.0f);
        EXPECT_EQ(first.max - first.min, glm::vec2(100, 100));
        if (c.children > c.expected_columns) {
            // Cells fill a row before the next one starts, so the child at index expected_columns
            // opens the second row: Cell3 with 3 columns, Cell1 with 1.
            const Rect next_row = ui.find("Canvas/Grid/Cell" + std::to_string(c.expected_columns)).get_component<RectTransform>()->screen_rect();
            EXPECT_EQ(next_row.min.x, first.min.x);
            EXPECT_EQ(first.min.y - next_row.max.y, 10.0f);
        }
    }
}

} // namespace
