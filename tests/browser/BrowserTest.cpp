// The browser screen headless: the wake step, the list of a category built one thumbnail per
// frame, rebuilds and updates, the reachable categories and the dots, "MenuState", swipes.

#include "BrowserFixture.h"

#include "engine/gfx/RendererSetup.h"
#include "engine/ui/FileSprite.h"
#include "engine/ui/Image.h"

#include <cmath>
#include <set>

namespace {

using namespace browser_test;
using app::menu_state;

// ---- Wake step -------------------------------------------------------------------------------

TEST_F(BrowserTest, FirstStartGoesToTheLanguageChoiceAndMarksTheFirstRunDone) {
    // Absent and 0 both count as a first run and lead to the language choice, leaving 1 behind; a
    // stored 1 stays on the browser. The key is deleted or set in each pass because the previous
    // pass has already written it.
    for (const std::optional<int> stored : { std::optional<int> {}, std::optional<int> { 0 }, std::optional<int> { 1 } }) {
        SCOPED_TRACE(stored ? std::to_string(*stored) : "absent");
        if (stored) engine().prefs().set_int("isFirstTime", *stored);
        else engine().prefs().delete_key("isFirstTime");
        open(2);
        EXPECT_EQ(engine().scenes().active_name(), stored == 1 ? "MainGUI" : "choose_language");
        EXPECT_EQ(engine().prefs().get_int("isFirstTime"), 1);
    }
}

// The stored mode wins over the one in memory: "Panoramic" with VR on switches VR off. Without a
// stored mode the one in memory is written out instead, and an unknown value leaves both as they
// were.
TEST_F(BrowserTest, StoredVrModeBringsTheInMemoryModeIntoLine) {
    struct Case { std::optional<std::string> stored; bool vr_before; bool vr_after; std::string stored_after; };
    for (const Case& c : { Case { std::nullopt, false, false, "Panoramic" },  // written from memory, no toggle
                           Case { std::nullopt, true, true, "VR" },
                           Case { "VR", false, true, "VR" },                   // cold start in VR: on once
                           Case { "Panoramic", true, false, "Panoramic" },
                           Case { "VR", true, true, "VR" },
                           Case { "Stereo", false, false, "Stereo" } }) {      // any other value changes nothing
        SCOPED_TRACE(c.stored.value_or("absent") + (c.vr_before ? " vr on" : " vr off"));
        if (c.stored) engine().prefs().set_string("VR_Mode", *c.stored);
        else engine().prefs().delete_key("VR_Mode");
        // Memory and preference are set apart on purpose before the load, since the wake step is
        // what has to reconcile them.
        app::makeSkyBox::vr_mode = c.vr_before;
        open(2);
        EXPECT_EQ(app::makeSkyBox::get_vr_mode(), c.vr_after);
        EXPECT_EQ(engine().prefs().get_string("VR_Mode"), c.stored_after);
        open(2);  // a second wake in the same run changes nothing
        EXPECT_EQ(app::makeSkyBox::get_vr_mode(), c.vr_after);
    }
}

// ---- Listing ---------------------------------------------------------------------------------

TEST_F(BrowserTest, SamplesAreListedOnePerFrameWithTheirNamesAndPictures) {
    // A renderer is needed because the test checks the pictures' textures, not just the list.
    ASSERT_TRUE(engine::gfx::attach_renderer(engine(), gfx_test::renderer_options(true, 2)));
    add_sample("3", "Harbour Gallery", 2, 512);
    add_sample("4", "Mountain Chalet", 1, 512);
    add_sample("5", "City Atrium", 1, 512);
    engine().scenes().load("MainGUI");
    frames(2);  // build and wake, then start: the first thumbnail
    EXPECT_EQ(titles().size(), 1u);
    frames(1);
    EXPECT_EQ(titles().size(), 2u);
    // Two of the three samples are listed at this point, so the listing must still report itself
    // as busy.
    EXPECT_FALSE(gui().is_update_available()) << "still creating";
    frames(3);
    EXPECT_EQ(titles(), (std::vector<std::string> { "Harbour Gallery", "Mountain Chalet", "City Atrium" }));
    EXPECT_TRUE(gui().is_update_available());
    // Every picture is face 0 of the first valid view, decoded at the size shown: a 512 face in
    // a 224 unit preview at scale 1 comes at 1/2.
    for (int i = 0; i < 50; ++i) {
        // Waits at most 50 frames. A failed picture also counts as settled, so the loop ends early
        // and the checks below report it instead of the wait running out.
        bool all = true;
        for (auto* sprite : scene().find_components<engine::ui::FileSprite>()) {
            // Blocks until the file is decoded; the frame at the end of the pass lets the engine
            // carry the picture on to ready.
            sprite->wait_for_decode();
            all = all && (sprite->ready() || sprite->failed());
        }
        if (all) break;
        frames(1);
    }
    frames(1);  // the thumbnails see their pictures in
    const std::vector<app::project_folder> shown = gui().get_current_project_folders();
    ASSERT_EQ(shown.size(), 3u);
    for (std::size_t i = 0; i < content().child_count(); ++i) {
        // Thumbnails are children in listing order, so child i belongs to shown[i].
        engine::GameObject* preview = content().child(i)->find_child("Preview");
        const auto& sprite = preview->get_component<engine::ui::Image>()->sprite();
        ASSERT_TRUE(sprite) << shown[i].project_name;
        // Half of 512 is 256, which still covers the 224 unit preview, while a quarter, 128, would
        // not.
        EXPECT_EQ(sprite->size, glm::vec2(256, 256));
        EXPECT_NE(sprite->texture_id, 0u);
        EXPECT_EQ(preview->get_component<engine::ui::Image>()->color(), engine::ui::kWhite) << "the face is not tinted";
        EXPECT_EQ(preview->get_component<engine::ui::FileSprite>()->path().filename(), "face0.jpg");
        EXPECT_EQ(preview->get_component<engine::ui::FileSprite>()->path().parent_path().filename(), "VIEW_1");
    }
}

TEST_F(BrowserTest, AProjectWithoutAValidViewKeepsTheTemplatesLook) {
    ASSERT_TRUE(engine::gfx::attach_renderer(engine(), gfx_test::renderer_options(true, 2)));
    add_sample("1", "Complete");
    // Appended directly because add_sample() would write all six faces, and this view must stay
    // incomplete.
    store().append_new_meta_data(node("2", "Half downloaded", 1), app::file_type::application_sample);
    std::filesystem::create_directories(env.data_dir() / "samples" / "project_2" / "VIEW_1");
    ASSERT_TRUE(engine::write_file_atomic(env.data_dir() / "samples" / "project_2" / "VIEW_1" / "face0.jpg",
                                          gfx_test::jpeg(8, 8)));  // five faces missing
    // The capture starts before the screen opens, so that the "Browser shown" line is not missed.
    engine::LogCapture log(engine().log());
    open(10);
    for (auto* sprite : scene().find_components<engine::ui::FileSprite>()) sprite->wait_for_decode();
    frames(3);
    // An incomplete project is still listed by name; only its picture is withheld.
    ASSERT_EQ(titles(), (std::vector<std::string> { "Complete", "Half downloaded" }));
    engine::GameObject* half = content().child(1)->find_child("Preview");
    EXPECT_FALSE(half->get_component<engine::ui::Image>()->sprite());
    EXPECT_NE(half->get_component<engine::ui::Image>()->color(), engine::ui::kWhite) << "the template's colour";
    EXPECT_TRUE(content().child(0)->find_child("Preview")->get_component<engine::ui::Image>()->sprite());
    EXPECT_TRUE(gui().pictures_shown()) << "nothing to wait for on the half-downloaded project";
    // Two projects are listed but one picture is counted, because the incomplete project
    // contributes none.
    EXPECT_TRUE(log.contains_prefix("Browser shown: 1 pictures on screen"));
}

TEST_F(BrowserTest, ARebuildDuringCreationLeavesNoDuplicatesAndNoOtherCategory) {
    for (int i = 1; i <= 6; ++i) add_sample(std::to_string(10 + i), "Sample " + std::to_string(i));
    set_shared(SharedFile::Full);
    engine().scenes().load("MainGUI");
    // The first thumbnail comes with the second frame and one more with each frame after it, so
    // three frames leave about two of the six: the rebuild lands in the middle of a listing.
    frames(3);
    ASSERT_LT(titles().size(), 6u) << "the first listing is still running";
    gui().create_project_thumbnails();
    // Twelve frames leave room for all six at one per frame. Had the interrupted listing gone on
    // beside the new one, titles would appear twice.
    frames(12);
    EXPECT_EQ(titles(), (std::vector<std::string> { "Sample 1", "Sample 2", "Sample 3", "Sample 4", "Sample 5", "Sample 6" }));

    gui().create_project_thumbnails();
    frames(2);
    // The category changes two frames into a new rebuild of the samples. The list must end with
    // the one shared project, without samples added late by the listing it replaced.
    folders().activate_menu(menu_state::SHARED_PROJECTS);  // the samples' listing is still running
    frames(12);
    EXPECT_EQ(titles(), (std::vector<std::string> { "Lake House" }));
    EXPECT_TRUE(gui().is_update_available());
}

TEST_F(BrowserTest, AnUpdateAddsOnlyProjectsNotShownAndIsIgnoredWhileListing) {
    add_sample("1", "Alpha");
    add_sample("2", "Beta");
    open();
    ASSERT_EQ(titles().size(), 2u);
    add_sample("3", "Gamma");
    // The id is already on screen but the name is not. Since an update tells projects apart by
    // both, this becomes a fourth thumbnail and the old "Alpha" stays.
    store().append_new_meta_data(node("1", "Alpha renamed", 1), app::file_type::application_sample);
    gui().update_projects();
    // Listing starts within the call itself, so the second request right below is certain to meet
    // a busy screen.
    EXPECT_FALSE(gui().is_update_available());
    gui().update_projects();  // not queued
    frames(5);
    // New thumbnails are appended after those shown, in the store's order; a full rebuild is not
    // what happens here.
    EXPECT_EQ(titles(), (std::vector<std::string> { "Alpha", "Beta", "Gamma", "Alpha renamed" }))
        << "same id, other name: a project of its own";
    EXPECT_TRUE(gui().is_update_available());
    gui().update_projects();
    frames(5);
    EXPECT_EQ(titles().size(), 4u) << "nothing new, nothing added";

    // While a full rebuild lists, an update request does nothing.
    gui().create_project_thumbnails();
    frames(1);
    gui().update_projects();
    frames(8);
    // The rebuild lists all four stored projects by itself. Five would mean that the ignored
    // request had added one of its own.
    EXPECT_EQ(titles().size(), 4u);
}

TEST_F(BrowserTest, OwnProjectsOfAUserWhoNeverSignedInAreEmptyAndReleaseTheSwipe) {
    set_signed_in(false);
    open();
    // Takes the lock by hand so that the end of the listing has something to release.
    swipe().lock_update();
    gui().set_project_type(app::project_type::USER);
    gui().create_project_thumbnails();
    // No frame runs between the request and this check: with nothing to list, the screen must be
    // idle when the call returns.
    EXPECT_TRUE(gui().is_update_available()) << "idle at once";
    frames(10);
    EXPECT_TRUE(titles().empty());
    // An empty listing has to release the lock just as a full one does, or swiping would stay
    // blocked on an empty category.
    EXPECT_FALSE(swipe().is_update_locked());
}

// ---- Reachable categories, dots and "MenuState" ----------------------------------------------

TEST_F(BrowserTest, ReachableCategoriesFollowTheSignInAndTheSharedFile) {
    // The token alone decides the user's projects, and the shared file alone decides the shared
    // ones, so a signed-out user with a shared project gets samples and shared. An empty shared
    // file counts the same as a missing one.
    struct Case { bool signed_in; SharedFile shared; std::vector<menu_state> expected; };
    const menu_state S = menu_state::SAMPLES_PROJECTS, U = menu_state::USER_PROJECTS, H = menu_state::SHARED_PROJECTS;
    for (const Case& c : { Case { false, SharedFile::Missing, { S } }, Case { false, SharedFile::Empty, { S } },
                           Case { false, SharedFile::Full, { S, H } }, Case { true, SharedFile::Missing, { S, U } },
                           Case { true, SharedFile::Empty, { S, U } }, Case { true, SharedFile::Full, { S, U, H } } }) {
        SCOPED_TRACE(::testing::Message() << "signed in " << c.signed_in << ", shared " << int(c.shared));
        set_signed_in(c.signed_in);
        set_shared(c.shared);
        open(3);
        EXPECT_EQ(gui().get_active_menu_states(), c.expected);
        // One dot per reachable category, w apart and centred; the samples' dot marked.
        const std::vector<app::swipe_toggle>& list = dots().get_toggle_list();
        // Stops the pass when the counts differ, since the loop below indexes the expected list
        // with the dots' positions.
        ASSERT_EQ(list.size(), c.expected.size());
        const float w = 32.0f, n = static_cast<float>(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].get_state(), c.expected[i]);
            // With three dots of width 32 the x values are -32, 0 and 32; with two they are -16
            // and 16.
            EXPECT_FLOAT_EQ(list[i].get_position().x, -w * n / 2 + w / 2 + w * float(i));
            EXPECT_EQ(list[i].is_active(), i == 0);
            EXPECT_FLOAT_EQ(list[i].get_handle()->get_component<engine::ui::RectTransform>()->anchored_position().x,
                            list[i].get_position().x);
        }
        // The caps sit just outside the row: for three dots the row ends at -48, and half a cap of
        // 28 more puts the left cap's centre at -62 and the right one's at 62.
        const float cap = w * n * -0.5f - 28.0f * 0.5f;
        EXPECT_FLOAT_EQ(scene().find_any("Left Cap")->get_component<engine::ui::RectTransform>()->anchored_position().x, cap);
        EXPECT_FLOAT_EQ(scene().find_any("Right Cap")->get_component<engine::ui::RectTransform>()->anchored_position().x, -cap);
    }
}

TEST_F(BrowserTest, DotsMarkOnlyAReachableCategoryAndGrowWhenSharedArrives) {
    // No token and no shared file have been written, so the samples are the only category and the
    // bar has a single dot.
    open(3);
    dots().configure_toggle_bar(menu_state::SHARED_PROJECTS);
    ASSERT_EQ(dots().get_toggle_list().size(), 1u);
    EXPECT_FALSE(dots().get_toggle_list()[0].is_active()) << "an unreachable category marks no dot";
    set_shared(SharedFile::Full);
    // Reads the reachable categories again without reloading the scene; both the dots and the side
    // headings have to follow.
    folders().update_gui();
    ASSERT_EQ(dots().get_toggle_list().size(), 2u);
    EXPECT_EQ(dots().get_toggle_list()[1].get_state(), menu_state::SHARED_PROJECTS);
    EXPECT_EQ(swipe().get_right_heading(), scene().find_any("Shared Heading")) << "the new category's side heading";
    // Gives the engine time to remove the dots that the rebuild replaced.
    frames(2);
    std::size_t live = 0;
    for (std::size_t i = 0; i < scene().find_any("Swipe Toggle Bar")->child_count(); ++i) {
        engine::GameObject* c = scene().find_any("Swipe Toggle Bar")->child(i);
        // Counts a dot only when it is active and not about to be destroyed, so leftovers of the
        // earlier bar do show up in the total while hidden or dying ones do not.
        if (c->name() == "Toggle" && c->active_self() && !c->destroy_queued()) ++live;
    }
    EXPECT_EQ(live, 2u) << "the old dots are gone";
}

TEST_F(BrowserTest, MenuStateIsRestoredWhenReachableAndStoredAtEachActivation) {
    struct Case { std::optional<int> stored; bool signed_in; SharedFile shared; menu_state expected; };
    // A stored 1 means the user's projects and 2 the shared ones. A choice that can no longer be
    // reached, or a number such as 7 that names no category, falls back to the samples.
    for (const Case& c : { Case { std::nullopt, true, SharedFile::Full, menu_state::SAMPLES_PROJECTS },
                           Case { 2, true, SharedFile::Full, menu_state::SHARED_PROJECTS },
                           Case { 1, true, SharedFile::Full, menu_state::USER_PROJECTS },
                           Case { 2, true, SharedFile::Empty, menu_state::SAMPLES_PROJECTS },  // no shared project left
                           Case { 1, false, SharedFile::Full, menu_state::SAMPLES_PROJECTS },  // signed out
                           Case { 7, true, SharedFile::Full, menu_state::SAMPLES_PROJECTS } }) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "absent");
        if (c.stored) engine().prefs().set_int("MenuState", *c.stored);
        else engine().prefs().delete_key("MenuState");
        set_signed_in(c.signed_in);
        set_shared(c.shared);
        open(5);
        EXPECT_EQ(folders().get_menu_state(), c.expected);
        // The category actually opened is written back, so a fallback replaces the stored choice.
        // The default of -1 keeps a missing key from passing as a stored category.
        EXPECT_EQ(engine().prefs().get_int("MenuState", -1), static_cast<int>(c.expected));
        EXPECT_EQ(gui().get_project_type(), app::InitialFoldersController::project_type_of(c.expected));
        EXPECT_EQ(folders().get_current_heading(), folders().get_heading(c.expected));
        EXPECT_TRUE(folders().get_current_heading()->active_self());
    }
}

TEST_F(BrowserTest, HeadingsReadTheChosenLanguageWithALeadingSpace) {
    for (const auto& [language, featured] : { std::pair { "English", " Featured" }, std::pair { "French", " À la une" },
                                              std::pair { "Chinese", " 精选项目" } }) {
        // Set before the load because the headings take their text while the screen is built; each
        // pass loads the scene anew.
        engine().prefs().set_string("Language", language);
        open(3);
        EXPECT_EQ(scene().find_any("Featured Heading")->get_component_in_children<engine::ui::Text>(true)->text(), featured);
    }
}

TEST_F(BrowserTest, TheBackKeyMinimisesOnlyWhenIdle) {
    for (int i = 0; i < 4; ++i) add_sample(std::to_string(i + 1), "P" + std::to_string(i));
    engine().scenes().load("MainGUI");
    // Two frames leave one of the four thumbnails made, so the first key press falls into the
    // listing.
    frames(2);
    ASSERT_FALSE(gui().is_update_available());
    engine::LogCapture log(engine().log());
    input().inject_key("Escape");
    frames(1);
    EXPECT_EQ(log.count("Moved to the background"), 0u) << "ignored while thumbnails are created";
    frames(10);
    input().inject_key("Escape");
    frames(1);
    // Exactly one, which also shows that the key pressed during the listing was dropped and not
    // kept for later.
    EXPECT_EQ(log.count("Moved to the background"), 1u);
    EXPECT_EQ(engine().scenes().active_name(), "MainGUI") << "the browser stays as it was";
}

// ---- Swipes ----------------------------------------------------------------------------------

struct SwipeCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char* name;
    menu_state start;
    glm::vec2 step;  // finger movement per frame, window pixels (x to the right)
    int steps;
    // At 0 no time passes between moves, so a speed cannot be had by dividing by it.
    double seconds_per_frame;
    menu_state expected;
    bool heading_follows;  // the heading moved with the finger
};

// All three categories reachable; the screen is 540 pixels wide, the UI unscaled.
const SwipeCase kSwipes[] = {
    { "slow_drag_to_25_percent_snaps_back", menu_state::USER_PROJECTS, { 9, 0 }, 15, 1 / 60.0, menu_state::USER_PROJECTS, true },
    { "slow_drag_past_30_percent_goes_to_the_previous", menu_state::USER_PROJECTS, { 9, 0 }, 19, 1 / 60.0, menu_state::SAMPLES_PROJECTS, true },
    { "slow_drag_left_past_30_percent_goes_to_the_next", menu_state::USER_PROJECTS, { -9, 0 }, 19, 1 / 60.0, menu_state::SHARED_PROJECTS, true },
    { "fast_flick_left_goes_to_the_next", menu_state::USER_PROJECTS, { -40, 0 }, 2, 1 / 60.0, menu_state::SHARED_PROJECTS, true },
    { "fast_flick_right_goes_to_the_previous", menu_state::USER_PROJECTS, { 40, 0 }, 2, 1 / 60.0, menu_state::SAMPLES_PROJECTS, true },
    { "flick_just_under_2000_px_s_snaps_back", menu_state::USER_PROJECTS, { -30, 0 }, 3, 1 / 60.0, menu_state::USER_PROJECTS, true },
    { "vertical_drag_neither_moves_nor_swipes", menu_state::USER_PROJECTS, { 8, 40 }, 10, 1 / 60.0, menu_state::USER_PROJECTS, false },
    { "first_category_cannot_be_dragged_right", menu_state::SAMPLES_PROJECTS, { 40, 0 }, 6, 1 / 60.0, menu_state::SAMPLES_PROJECTS, false },
    { "last_category_cannot_be_dragged_left", menu_state::SHARED_PROJECTS, { -40, 0 }, 6, 1 / 60.0, menu_state::SHARED_PROJECTS, false },
    { "no_time_since_the_last_change_uses_the_fallback", menu_state::USER_PROJECTS, { 60, 0 }, 3, 0.0, menu_state::USER_PROJECTS, false },
};

// Two rules decide a swipe: distance and speed. On 540 pixels, 30 percent is 162, so 15 steps of 9
// (135) snap back and 19 steps (171) move on. Steps of 40 at 60 frames a second make 2400 pixels a
// second, enough for a flick after 80 pixels, while steps of 30 make 1800 and snap back.
class Swipes : public BrowserTest, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(Swipes, DragFollowsSnapsBackOrSlidesToTheNeighbour) {
    const SwipeCase& c = GetParam();
    set_signed_in(true);
    set_shared(SharedFile::Full);
    add_sample("1", "Alpha");
    // The stored category is the starting point. The token and the shared file are written first,
    // as an unreachable start would fall back to the samples.
    engine().prefs().set_int("MenuState", static_cast<int>(c.start));
    open();
    ASSERT_EQ(folders().get_menu_state(), c.start);
    // The first listing must have released its lock, or the drag below would be ignored.
    ASSERT_FALSE(swipe().is_update_locked());

    // Starts in the middle of the 540 pixel wide screen, leaving room to drag both ways.
    glm::vec2 finger { 270, 600 };
    input().inject_pointer_down(finger);
    // The press gets a frame of its own, so that the first move is measured from a known position.
    frames(1, 1 / 60.0);
    float furthest = 0.0f;
    for (int i = 0; i < c.steps; ++i) {
        finger += c.step;
        input().inject_pointer_move(finger);
        frames(1, c.seconds_per_frame);
        // Guards the case with zero seconds per frame, where a division by the elapsed time would
        // spread NaN into the heading's position.
        ASSERT_FALSE(std::isnan(heading_x()));
        // Keeps the largest offset with its sign. The heading may be back at 0 by the end, so its
        // final position cannot tell whether it moved.
        if (std::abs(heading_x()) > std::abs(furthest)) furthest = heading_x();
    }
    input().inject_pointer_up(finger);
    frames(1, 1 / 60.0);
    if (c.heading_follows) EXPECT_NE(furthest, 0.0f);
    else EXPECT_EQ(furthest, 0.0f);

    // Only a drag that moved the heading and then fell short can drift back; the offset is read
    // afresh, so the check holds wherever the heading stands after the release frame. From 135 the
    // next frame would show 125.
    if (c.expected == c.start && c.heading_follows) {
        // Released short of a swipe: drifts back by 10 a frame.
        const float released = heading_x();
        frames(1, 1 / 60.0);
        EXPECT_FLOAT_EQ(heading_x(), app::SwipeGestureController::step_towards_zero(released));
    }
    // One second in all; even a drift back from 135 needs only 14 frames at 10 a frame.
    frames(60, 1 / 60.0);  // the slide, the new list, the 0.1 s unlock
    EXPECT_EQ(folders().get_menu_state(), c.expected);
    EXPECT_EQ(heading_x(), 0.0f);
    EXPECT_FALSE(swipe().is_update_locked());
    // Both locks must be open again, otherwise the next drag would do nothing although the screen
    // looks at rest.
    EXPECT_FALSE(swipe().is_move_locked());
    EXPECT_EQ(engine().prefs().get_int("MenuState", -1), static_cast<int>(c.expected));
    // The dot bar follows the category.
    for (const app::swipe_toggle& t : dots().get_toggle_list()) EXPECT_EQ(t.is_active(), t.get_state() == c.expected);
}

// Each row runs as a test of its own, named after its first field so that a failure points at the
// gesture.
INSTANTIATE_TEST_SUITE_P(Browser, Swipes, ::testing::ValuesIn(kSwipes), [](const auto& info) { return std::string(info.param.name); });

// The step is a static function of one number, so no engine is needed. Within 10 of zero it lands
// on zero instead of overshooting: -7 gives 0 and not 3, and 10.5 gives 0.5, then 0.
TEST(SwipeSteps, BackTowardsZeroByTenThenToZero) {
    for (const auto& [x, expected] : { std::pair { 135.0f, 125.0f }, std::pair { -135.0f, -125.0f }, std::pair { 10.0f, 0.0f },
                                       std::pair { -7.0f, 0.0f }, std::pair { 10.5f, 0.5f }, std::pair { 0.0f, 0.0f } })
        EXPECT_FLOAT_EQ(app::SwipeGestureController::step_towards_zero(x), expected) << x;
}

TEST_F(BrowserTest, OnlyTheSamplesReachableNothingDragsAndNoSwipeStarts) {
    set_signed_in(false);
    set_shared(SharedFile::Missing);
    open();
    // With a single category there is no neighbour on either side, and both lookups must cope with
    // null headings during the drag.
    EXPECT_EQ(swipe().get_left_heading(), nullptr);
    EXPECT_EQ(swipe().get_right_heading(), nullptr);
    engine::GameObject& menu = *scene().find_any("Context Menu");
    // Shown by hand, so that its disappearance at the end can only come from the drag.
    menu.set_active(true);
    glm::vec2 finger { 270, 600 };
    input().inject_pointer_down(finger);
    frames(1);
    // Even the steps of 60 make 3600 pixels a second, well above the flick limit, and both
    // directions are tried. The heading must stay put after each move, not just at the end.
    for (float dx : { 60.0f, 60.0f, -200.0f, -200.0f }) {
        finger.x += dx;
        input().inject_pointer_move(finger);
        frames(1);
        EXPECT_EQ(heading_x(), 0.0f);
        EXPECT_FALSE(swipe().is_move_locked());
    }
    EXPECT_FALSE(menu.active_self()) << "a recognised swipe with no neighbour still hides the context menu";
}

TEST_F(BrowserTest, ASlideThatFindsItsCategoryChangedAtTheEndStillReleasesTheLocks) {
    set_signed_in(true);
    set_shared(SharedFile::Full);
    // Starts on the user's projects, which have a neighbour on each side.
    engine().prefs().set_int("MenuState", 1);
    open();
    glm::vec2 finger { 270, 600 };
    input().inject_pointer_down(finger);
    frames(1);
    finger.x += 60;  // 3600 px/s to the right: slide towards the samples
    input().inject_pointer_move(finger);
    frames(1);
    // Makes sure the slide is under way; without it the change below would be an ordinary menu
    // choice and the test would prove nothing.
    ASSERT_TRUE(swipe().is_move_locked());
    // The samples are also where the slide is heading, so when it ends its target is already the
    // current category. The locks must be released on that path too.
    folders().onSamples();  // a control changes the category during the slide
    // The finger goes up only after the change, so the release also meets a slide in progress.
    input().inject_pointer_up(finger);
    frames(60);
    EXPECT_EQ(folders().get_menu_state(), menu_state::SAMPLES_PROJECTS);
    EXPECT_FALSE(swipe().is_move_locked()) << "swiping never stays dead";
    EXPECT_FALSE(swipe().is_update_locked());
    // The heading must come to rest in the middle, as it does after an undisturbed slide.
    EXPECT_EQ(heading_x(), 0.0f);
}

} // namespace
