// The immediate-mode main screen on a headless engine (text measured by the fonts' estimate:
// half an em per Latin character, lines 1.15 em): layout at a phone's size and after turning
// it, the menus' open and close rules, what the list shows, and a tiny window.

#include "app/legacy_browser/LegacyBrowserScene.h"
#include "app/legacy_browser/mainGUI.h"
#include "app/store/MetaDataManager.h"
#include "engine/core/Scene.h"
#include "engine/core/testing.h"
#include "engine/gui/GuiSystem.h"
#include "engine/input/Input.h"
#include "engine/ui/UiServices.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace app;

// A record with just the fields these tests need. The id is text, as shared projects here use
// codes such as "ABC123" and the others plain numbers.
MetaDataNode project(const std::string& id, const std::string& name) {
    MetaDataNode node;
    node.set_project_id(id);
    node.set_project_name(name);
    node.set_view_count(0);
    return node;
}

// The main screen running on an engine with its own data directory. The constructor sets the
// screen's shape, the preferences and the stored files before it loads the scene, because the
// screen's start depends on them.
class LegacyWorld {
public:
    // A phone of portrait size w x h; files() runs before the screen starts.
    explicit LegacyWorld(int w = 1080, int h = 1920, std::function<void(MetaDataManager&)> files = {}) {
        engine::Engine& e = m_test.engine();
        e.screen().set_shape_sizes(w, h);
        e.screen().set_orientation(engine::ScreenOrientation::Portrait);
        e.prefs().set_int("isFirstTime", 1);
        engine::ui::attach_input_and_ui(e);
        engine::gui::attach_gui(e);
        if (files) {
            // This store works on the engine's data directory and is gone before the scene loads,
            // so the screen has to find the projects in the files.
            MetaDataManager store(m_test.data_dir().string());
            files(store);
        }
        e.scenes().register_scene("MainGUI", build_legacy_browser_scene);
        e.scenes().load("MainGUI");
        frames(2);
    }
    void frames(int n) { m_test.frames(n, 1.0 / 60.0); }
    // The extra frame makes the wait longer than asked, never shorter: 0.5 s is 31 frames of a
    // sixtieth.
    void seconds(double s) { frames(int(s * 60.0) + 1); }
    engine::Engine& engine() { return m_test.engine(); }
    mainGUI& screen() { return *engine().scenes().active()->find_component<mainGUI>(); }
    const std::vector<engine::gui::GuiRecord>& drawn() { return engine().service<engine::gui::GuiSystem>()->last_pass(); }
    // Compares the whole text, leading spaces included, and gives the first match or null if
    // nothing like it was drawn. The pointer leads into the last pass, so use it before running
    // more frames.
    const engine::gui::GuiRecord* find(std::string_view text) {
        for (const auto& r : drawn())
            if (r.text == text) return &r;
        return nullptr;
    }
    // Press and release fall in separate frames, and one more frame lets the screen react, so a
    // tap takes three frames or 0.05 s. The point counts from the top-left as the drawn rectangles
    // do, so a record's centre can be passed as it is.
    void tap(glm::vec2 top_left) {
        engine::Input& input = *engine().service<engine::Input>();
        input.inject_pointer_down(top_left);
        frames(1);
        input.inject_pointer_up(top_left);
        frames(2);
    }

private:
    engine::testing::TestEngine m_test;
};

// The sizes expected after a turn. For portrait, the pop-up's font comes out at 54: "Hello" is 5 x
// 27 = 135 wide, with margins 169, twice that plus 20 is 358, and one size more would pass a third
// of 1080. Its height is three times 62 + 34 + 20, which is 348. The panel's 17 characters at size
// 60 need 510, rounded up to 520, and so it starts at 1080 - 520 = 560.
struct LayoutCase {
    const char* name;
    engine::ScreenOrientation turn_to;  // after the start
    int width, height;                  // the layout's size
    int logo_height;
    int row_height, row_width;
    int popup_width, popup_height;
    int panel_width, panel_x;
};

// Rows: the bold style at the largest size from 60 down whose line (1.15 em) fits the logo.
// Pop-up: "Hello" plus 17 px margins, twice as wide plus 20, three buttons of its height plus
// 20, within a third of the width and half the height. Panel: "Panoramic Mode   " (17
// characters) within half the width, rounded up to the next multiple of 20.
const LayoutCase kLayoutCases[] = {
    { .name = "portrait_1080x1920", .turn_to = engine::ScreenOrientation::Portrait, .width = 1080, .height = 1920,
      .logo_height = 96, .row_height = 69, .row_width = 16 * 69, .popup_width = 358, .popup_height = 348,
      .panel_width = 520, .panel_x = 560 },
    { .name = "turned_to_landscape", .turn_to = engine::ScreenOrientation::LandscapeLeft, .width = 1920, .height = 1080,
      .logo_height = 108, .row_height = 69, .row_width = 21 * 69, .popup_width = 382, .popup_height = 363,
      .panel_width = 520, .panel_x = 1400 },
};

// TEST_P puts its cases in the suite Legacy/LegacyLayout, so the plain tests named LegacyLayout
// further down are a separate suite without a parameter.
class LegacyLayout : public ::testing::TestWithParam<LayoutCase> {};

// The world starts in portrait in both cases, so the landscape sizes prove that a turn lays
// everything out again.
TEST_P(LegacyLayout, SizesFollowTheScreenAndItsOrientation) {
    const LayoutCase& c = GetParam();
    LegacyWorld world;
    world.engine().screen().set_orientation(c.turn_to);
    world.frames(2);
    mainGUI& gui = world.screen();
    EXPECT_EQ(gui.get_current_width(), c.width);
    EXPECT_EQ(gui.get_current_height(), c.height);
    EXPECT_EQ(gui.button_params().logo_height, c.logo_height);
    EXPECT_EQ(gui.button_params().logo_width, 8 * c.logo_height);
    // At size 60 a line is 60 x 1.15 = 69 high, which fits both logo heights, so the rows are
    // equally high in both orientations.
    EXPECT_EQ(gui.list()->get_height(), c.row_height);
    EXPECT_EQ(gui.list()->get_width(), c.row_width);
    EXPECT_EQ(gui.popup()->get_width(), c.popup_width);
    EXPECT_EQ(gui.popup()->get_height(), c.popup_height);
    EXPECT_EQ(gui.side_panel()->get_width(), c.panel_width);
    EXPECT_EQ(gui.side_panel()->get_x_position(), c.panel_x);
    // The top bar and the menu button are laid out for this size.
    const auto& bar = world.drawn().front();
    // Depends on the bar being drawn first. It is 30 higher than the logo: 126 in portrait, 138 in
    // landscape.
    EXPECT_EQ(bar.rect, (engine::gui::GuiRect { 0, 0, float(c.width), float(c.logo_height + 30) }));
}

// The case's name becomes the end of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Legacy, LegacyLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LegacyLayout, AStartInPortraitLaysOutOnceForPortraitAndAgainOnlyOnATurn) {
    LegacyWorld world;
    EXPECT_EQ(world.screen().get_gui_state().get_last_known_orientation(), last_known_orientation::PORTRAIT);
    EXPECT_EQ(world.screen().get_current_width(), 1080);
    world.engine().screen().set_orientation(engine::ScreenOrientation::PortraitUpsideDown);
    world.frames(2);
    EXPECT_EQ(world.screen().get_current_width(), 1080) << "the other portrait keeps the portrait layout";
    world.engine().screen().set_orientation(engine::ScreenOrientation::LandscapeRight);
    // A single frame has to be enough for the new layout.
    world.frames(1);
    EXPECT_EQ(world.screen().get_current_width(), 1920);
}

// The width goes to the next multiple of 20 above it, so that slides of 20 end exactly at the
// resting position.
TEST(LegacySidePanel, RoundsItsWidthUpAndSlidesIn20PixelsAPass) {
    EXPECT_EQ(sidePanelMenu::rounded_width(430), 440);
    EXPECT_EQ(sidePanelMenu::rounded_width(440), 460) << "a multiple still gains 20";
    LegacyWorld world;
    // The button is 96 square, so its centre lies 48 from the top and right edges.
    world.tap({ 1080 - 48, 48 });  // the menu button, logo_height square at the top-right corner
    sidePanelMenu& panel = *world.screen().side_panel();
    ASSERT_TRUE(panel.is_active());
    std::vector<int> offsets;
    // From 1080 to 560 takes 520 / 20 = 26 steps, so 30 frames reach the end with a few to spare.
    for (int i = 0; i < 30; ++i) {
        offsets.push_back(panel.get_menu_x_offset());
        world.frames(1);
    }
    // Each offset is either 20 less than the one before or already the resting position, which
    // allows for repeats at the end.
    for (std::size_t i = 1; i < offsets.size(); ++i)
        EXPECT_TRUE(offsets[i] == offsets[i - 1] - 20 || offsets[i] == panel.get_x_position()) << i;
    EXPECT_EQ(offsets.back(), 560);
    // A touch outside it closes it 0.3 s later; the next opening slides in from the edge again.
    world.tap({ 100, 1500 });
    // The touch at x = 100 lies left of the panel's edge at 560; 0.4 s outlasts the delay of 0.3
    // s.
    world.seconds(0.4);
    EXPECT_FALSE(panel.is_active());
    world.frames(1);
    // A closed panel is put back at the screen's right edge, ready to slide in again.
    EXPECT_EQ(panel.get_menu_x_offset(), 1080);
}

// A touch near the pop-up, with the answer expected for it. The names give the distance from the
// nearest edge.
struct OutsideCase {
    const char* name;
    glm::vec2 gui_point;  // from the top-left
    bool outside;
};

// The pop-up at (100, 300), 358 x 348 on a 1080 x 1920 screen.
const OutsideCase kOutsideCases[] = {
    { .name = "inside", .gui_point = { 200, 400 }, .outside = false },
    { .name = "15_px_left", .gui_point = { 85, 400 }, .outside = false },
    { .name = "25_px_left", .gui_point = { 75, 400 }, .outside = true },
    { .name = "15_px_below", .gui_point = { 200, 300 + 348 + 15 }, .outside = false },
    { .name = "25_px_below", .gui_point = { 200, 300 + 348 + 25 }, .outside = true },
    { .name = "25_px_above", .gui_point = { 200, 275 }, .outside = true },
    { .name = "15_px_right", .gui_point = { 100 + 358 + 15, 400 }, .outside = false },
};

// Points 15 px and 25 px off lie on either side of the 20 px tolerance. The bottom edge is at 300
// + 348 = 648, so 663 still counts as inside and 673 does not; the right edge is at 458, so 473 is
// inside.
TEST(LegacyPopup, TouchesWithin20PixelsOfItsEdgeCountAsInsideUnlessTheConfirmationIsShown) {
    LegacyWorld world;
    popupContextMenu& popup = *world.screen().popup();
    // Menu positions and touches count y from the bottom, as the input does, so 1920 - 300 puts
    // the top of the menu 300 below the top of the screen. The check below converts its points in
    // the same way.
    popup.set_menu_position(100, 1920 - 300);
    popup.set_active(true);
    for (const OutsideCase& c : kOutsideCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(popup.check_if_touch_is_outside_menu(c.gui_point.x, 1920 - c.gui_point.y), c.outside);
    }
}

TEST(LegacyPopup, StaysOnScreenNearTheBottomRightCorner) {
    LegacyWorld world;
    popupContextMenu& popup = *world.screen().popup();
    // Ten pixels from the right and bottom edges, where the menu would not fit. It is moved back
    // to 1080 - 358 = 722 and 1920 - 348 = 1572; the y read back counts from the top, unlike the
    // one passed in.
    popup.set_menu_position(1070, 10);
    EXPECT_EQ(popup.get_x_position(), 1080 - popup.get_width());
    EXPECT_EQ(popup.get_y_position(), 1920 - popup.get_height());
}

// Passed to LegacyWorld as files(). Each kind of list is initialised before anything is appended,
// and the shared projects are added in the order in which the list test expects them.
void two_shared_one_sample_one_own(MetaDataManager& store) {
    for (file_type t : { file_type::users_application_project_meta, file_type::shared_with, file_type::application_sample })
        store.init_app_meta_data(t);
    store.append_new_meta_data(project("7", "Own House"), file_type::users_application_project_meta);
    store.append_new_meta_data(project("ABC123", "Lake House"), file_type::shared_with);
    store.append_new_meta_data(project("DEF456", "Barn"), file_type::shared_with);
    store.append_new_meta_data(project("3", "City Atrium"), file_type::application_sample);
}

// The user's own project is in the store as well, so its absence from the list shows that it was
// filtered out.
TEST(LegacyList, NeverSignedInShowsOnlySharedAndFeaturedUnderTheirHeadings) {
    LegacyWorld world(1080, 1920, two_shared_one_sample_one_own);
    projectListMenu& list = *world.screen().list();
    std::vector<std::string> names;
    for (const project_folder& row : list.rows()) names.push_back(row.project_name);
    EXPECT_EQ(names, (std::vector<std::string> { list.get_shared_title(), "Lake House", "Barn", list.get_samples_title(),
                                                 "City Atrium" }));
    // Headings are rows too and shift the projects: 0 and 3 are headings, 1 and 2 shared projects,
    // 4 the sample.
    EXPECT_EQ(list.rows()[0].type, project_type::NOT_A_PROJECT);
    EXPECT_EQ(list.rows()[1].type, project_type::SHARED);
    EXPECT_EQ(list.rows()[4].type, project_type::SAMPLE);
    ASSERT_NE(world.find("     Lake House"), nullptr) << "drawn as a layout button with five spaces";
    // The five spaces matter: without them the search would find nothing even if the row were
    // drawn.
    EXPECT_EQ(world.find("     Own House"), nullptr);
}

// Goes the whole way from the row through the pop-up and its confirmation to the shortened list,
// finding each button in what was last drawn.
TEST(LegacyList, TappingASharedProjectOpensThePopupWhereDeleteRemovesItLocally) {
    LegacyWorld world(1080, 1920, two_shared_one_sample_one_own);
    const auto* row = world.find("     Barn");
    ASSERT_NE(row, nullptr);
    world.tap(row->rect.center());
    popupContextMenu& popup = *world.screen().popup();
    ASSERT_TRUE(popup.is_active());
    // The window's three buttons: open, share (own projects only), delete.
    std::vector<engine::gui::GuiRecord> items;
    // Copies the records, since the taps below run frames that draw a new pass. Window 0 picks
    // what belongs to the pop-up out of the rest of the screen.
    for (const auto& r : world.drawn())
        if (r.window == 0) items.push_back(r);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[0].enabled);
    EXPECT_FALSE(items[1].enabled) << "a shared project cannot be shared on";
    EXPECT_TRUE(items[2].enabled);
    world.tap(items[2].rect.center());
    ASSERT_TRUE(popup.delete_dialogue_shown());
    // While the confirmation shows, a touch anywhere leaves the menu open.
    world.tap({ 5, 1900 });
    // Long enough for a delayed close to show itself.
    world.seconds(0.5);
    ASSERT_TRUE(popup.is_active());
    // Found by its place from the end, so this relies on the confirmation's two buttons being
    // drawn last; the check of the kind catches a change in that order.
    const engine::gui::GuiRecord yes = world.drawn()[world.drawn().size() - 2];  // then no, last
    ASSERT_EQ(yes.kind, engine::gui::GuiKind::Button);
    world.tap(yes.rect.center());
    EXPECT_FALSE(popup.is_active());
    std::vector<std::string> names;
    for (const project_folder& r : world.screen().list()->rows()) names.push_back(r.project_name);
    // Only the chosen project may go; the other shared one has to stay.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Barn"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Lake House"), 1);
}

TEST(LegacyList, ASampleOpensWithoutThePopupHalfASecondAfterThePress) {
    LegacyWorld world(1080, 1920, two_shared_one_sample_one_own);
    // An empty scene under the name that opening a project loads, so the change can be seen
    // without the real one.
    world.engine().scenes().register_scene("transition_scene", [](engine::Scene&) {});
    const auto* row = world.find("     City Atrium");
    ASSERT_NE(row, nullptr);
    world.tap(row->rect.center());
    EXPECT_FALSE(world.screen().popup()->is_active());
    // With the tap's three frames, about 0.37 s have passed since the press, short of the half
    // second. The second wait brings it to about 0.68 s.
    world.seconds(0.3);
    EXPECT_EQ(world.engine().scenes().active_name(), "MainGUI");
    world.seconds(0.3);
    EXPECT_EQ(world.engine().scenes().active_name(), "transition_scene");
}

// Sizes that are found by trying ever smaller fonts must stop at 1 when nothing fits.
TEST(LegacyLayout, ATinyWindowStartsAndDrawsWithoutHanging) {
    const auto started = std::chrono::steady_clock::now();
    LegacyWorld world(150, 200, two_shared_one_sample_one_own);
    world.engine().screen().set_orientation(engine::ScreenOrientation::LandscapeLeft);  // 200 x 150
    world.frames(3);
    world.tap({ 100, 100 });
    // A name of 500 wide letters cannot fit 200 pixels at any size, which pushes the pop-up's font
    // search to its lower end.
    world.screen().popup()->set_project_folder(project_folder { .type = project_type::SHARED,
                                                                .project_name = std::string(500, 'W'), .project_id = "X" });
    world.frames(2);
    EXPECT_GE(world.screen().list()->header_font_size(), 1);
    EXPECT_GE(world.screen().popup()->font_size(), 1);
    EXPECT_FALSE(world.drawn().empty());
    // Measures real time, not the engine's frames, with ample room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

} // namespace
