/*
 * Drives the sky box viewer through real folders and counted engine frames, then reads back what
 * it shows, logs and keeps. The usual path is to write view folders, open the viewer, change the
 * static state of makeSkyBox and run frames. A step moves view_index and raises update_required;
 * the textures change on a following frame, so a test that checks the picture must run one first.
 * Where a LogCapture is created matters: before opening it also sees the opening's lines, after
 * opening it sees the later ones alone. Expected views are looked up through listed_views(), so no
 * listing order is assumed.
 */
#include "ViewerFixture.h"

#include "engine/gfx/ImageWorkers.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/RendererSetup.h"
#include "engine/vr/VrLayer.h"

#include <thread>

using app::makeSkyBox;
using namespace viewer_test;

namespace {

// ---- Which folders are views ----------------------------------------------------------------
struct FolderCase {
    // Becomes part of the test's name, where GoogleTest accepts letters, digits and underscores
    // and wants no duplicates.
    const char* name;
    std::vector<std::string> files;
    bool listed;
    const char* extension;  // recorded for the view when listed
    // GoogleTest finds this by argument lookup when it prints a parameter; without it a failure
    // would show the raw bytes of the struct.
    friend void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }
};

// Each rejected row breaks one condition: a file too many, a capital letter, a gap in the numbers,
// or a face present in two formats. mixed_takes_face5 shows that mixed extensions do not keep a
// folder off the list and that face5 decides which one is recorded: face0 and face5 are PNG, the
// four between are JPEG, and .png is expected.
const FolderCase folder_cases[] = {
    { "six_jpg", { "face0.jpg", "face1.jpg", "face2.jpg", "face3.jpg", "face4.jpg", "face5.jpg" }, true, ".jpg" },
    { "six_png", { "face0.png", "face1.png", "face2.png", "face3.png", "face4.png", "face5.png" }, true, ".png" },
    { "mixed_takes_face5", { "face0.png", "face1.jpg", "face2.jpg", "face3.jpg", "face4.jpg", "face5.png" }, true, ".png" },
    { "seventh_file", { "face0.jpg", "face1.jpg", "face2.jpg", "face3.jpg", "face4.jpg", "face5.jpg", "thumb.jpg" }, false, "" },
    { "capital_name", { "Face0.jpg", "face1.jpg", "face2.jpg", "face3.jpg", "face4.jpg", "face5.jpg" }, false, "" },
    { "capital_extension", { "face0.JPG", "face1.jpg", "face2.jpg", "face3.jpg", "face4.jpg", "face5.jpg" }, false, "" },
    { "face_missing", { "face0.jpg", "face1.jpg", "face2.jpg", "face3.jpg", "face5.jpg" }, false, "" },
    { "face_twice", { "face0.jpg", "face0.png", "face1.jpg", "face2.jpg", "face3.jpg", "face4.jpg", "face5.jpg" }, false, "" },
    { "hidden_file", { ".DS_Store", "face0.jpg", "face1.jpg", "face2.jpg", "face3.jpg", "face4.jpg", "face5.jpg" }, false, "" },
    { "empty_folder", {}, false, "" },
};

class ViewFolderTest : public ViewerTest, public ::testing::WithParamInterface<FolderCase> {};

// The case's folder is VIEW_2, so the question is whether the number 2 turns up in the list. The
// valid VIEW_1 keeps the viewer open even when the case is rejected, as a project without a valid
// view goes back to the browser.
TEST_P(ViewFolderTest, ListsOnlyFoldersOfExactlySixFaces) {
    const FolderCase& c = GetParam();
    write_view(1);  // a valid view beside it, so that the screen opens
    write_view_files("VIEW_2", 2, c.files);
    open_viewer();
    ASSERT_NE(viewer(), nullptr);
    const auto listed = listed_views();
    const bool found = std::find(listed.begin(), listed.end(), 2) != listed.end();
    EXPECT_EQ(found, c.listed);
    // The index exists only for a listed view. The same index must address the number, the
    // extension and the path, which is how the parallel lists are tied together.
    if (found) {
        const auto index = static_cast<std::size_t>(std::find(listed.begin(), listed.end(), 2) - listed.begin());
        EXPECT_EQ(makeSkyBox::image_extensions[index], c.extension);
        EXPECT_EQ(makeSkyBox::view_folder_paths[index], env.data_dir().string() + "/samples/project_1/VIEW_2");
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, ViewFolderTest, ::testing::ValuesIn(folder_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerTest, ABrokenLinkInTheProjectFolderIsNoViewAndNoFailure) {
    write_view(1);
    // The link's target is never created, so the entry has a view's name but following it fails.
    fs::create_symlink(project_dir() / "gone", project_dir() / "VIEW_2");
    open_viewer();
    EXPECT_EQ(env.engine().scenes().active_name(), "RenderVR");
    EXPECT_EQ(listed_views(), std::vector<int> { 1 });
}

// ---- Opening ----------------------------------------------------------------------------------
TEST_F(ViewerTest, OpensOnTheFirstListedViewAndLoadsItTwice) {
    for (int v = 1; v <= 3; ++v) write_view(v);
    // Captured before opening, because the start line and the first reload are logged while the
    // viewer opens.
    engine::LogCapture log;
    open_viewer();
    ASSERT_NE(viewer(), nullptr);
    EXPECT_EQ(env.engine().scenes().active_name(), "RenderVR");
    EXPECT_EQ(makeSkyBox::get_number_of_views(), 3);
    // The first entry need not be view 1, so the expected number comes from the list itself.
    EXPECT_EQ(shown_view(), listed_views()[0]);
    EXPECT_TRUE(log.contains("Start: MakeSkyBox"));
    EXPECT_EQ(log.count("Inside Update Frame"), 1u);  // the opener's set_is_slide_show asked again
    EXPECT_FALSE(makeSkyBox::update_required);
    // Face k goes to the slot of the face table.
    auto sky = engine::gfx::RenderSettings::of(env.engine()).skybox();
    const char* slots[] = { "_LeftTex", "_RightTex", "_FrontTex", "_BackTex", "_UpTex", "_DownTex" };
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(slots[k]);
        auto texture = sky->get_texture(slots[k]);
        ASSERT_NE(texture, nullptr);
        // The colour depends on both the view and the face number, so one pixel tells a wrong view
        // from faces bound to the wrong slots.
        EXPECT_EQ(texture->pixel(0, 0), face_colour(listed_views()[0], k));
        EXPECT_EQ(texture->wrap_mode(), engine::gfx::WrapMode::Clamp);
    }
}

class ReturnToBrowserTest : public ViewerTest {
public:
    void write_mixed_first_view() {
        // The extension recorded for this folder is face5's, .png, so the viewer asks for
        // face0.png while the disk holds face0.jpg. The folder passes the listing and fails on
        // loading.
        write_view_files("VIEW_1", 1, { "face0.jpg", "face1.png", "face2.png", "face3.png", "face4.png", "face5.png" });
    }
    void write_only_invalid() { write_view_files("VIEW_1", 1, { "face0.jpg" }); }
};

TEST_F(ReturnToBrowserTest, NoValidViewReturnsToTheBrowserAtOnce) {
    write_only_invalid();
    engine::LogCapture log;
    open_viewer();
    EXPECT_EQ(env.engine().scenes().active_name(), "MainGUI");
    EXPECT_TRUE(log.contains("No valid view in samples/project_1"));
    // The reload line must be absent: the return happens before any view is loaded.
    EXPECT_FALSE(log.contains("Inside Update Frame"));
}

TEST_F(ReturnToBrowserTest, AMissingProjectFolderReturnsToTheBrowser) {
    engine::LogCapture log;
    open_viewer();
    EXPECT_EQ(env.engine().scenes().active_name(), "MainGUI");
    EXPECT_TRUE(log.contains_prefix("Cannot list the project folder "));
}

TEST_F(ReturnToBrowserTest, AFirstViewWithMixedExtensionsCannotBeReadAndReturns) {
    write_mixed_first_view();
    engine::LogCapture log;
    open_viewer();
    EXPECT_EQ(env.engine().scenes().active_name(), "MainGUI");
    const auto lines = log.lines();
    // The log must name the file that was looked for, face0.png, and not the face0.jpg that
    // exists.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("face0.png") != std::string::npos; }));
    EXPECT_FALSE(log.contains("Inside Update Frame"));
}

// ---- Stepping ---------------------------------------------------------------------------------
struct StepCase {
    const char* name;
    int views;
    int start;
    bool forward;
    int expected;
    friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
};

// Indices run from 0 to views - 1. With three views, forward from 2 gives 0 and back from 0 gives
// 2; with one view both directions land on 0 again, and the test still expects a reload.
const StepCase step_cases[] = {
    { "one_view_forward", 1, 0, true, 0 },
    { "one_view_back", 1, 0, false, 0 },
    { "forward", 3, 0, true, 1 },
    { "back", 3, 2, false, 1 },
    { "wrap_forward_from_last", 3, 2, true, 0 },
    { "wrap_back_from_first", 3, 0, false, 2 },
};

class StepTest : public ViewerTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTest, StepsAndWrapsAndReloads) {
    const StepCase& c = GetParam();
    for (int v = 1; v <= c.views; ++v) write_view(v);
    open_viewer();
    // Puts the index where the case starts without asking for a reload, so the picture is still
    // the first view until the step is carried out.
    makeSkyBox::view_index = c.start;
    // Starts after the opening, whose own reload line would otherwise satisfy the check below.
    engine::LogCapture log;
    if (c.forward) makeSkyBox::increment_index();
    else makeSkyBox::decrement_index();
    EXPECT_EQ(makeSkyBox::view_index, c.expected);
    // The step itself loads nothing; it leaves the flag up for the next frame, which does the
    // reload and clears it.
    EXPECT_TRUE(makeSkyBox::update_required);
    env.frames(1);
    EXPECT_TRUE(log.contains("Inside Update Frame"));
    EXPECT_EQ(shown_view(), listed_views()[static_cast<std::size_t>(c.expected)]);
    EXPECT_FALSE(makeSkyBox::update_required);
}

INSTANTIATE_TEST_SUITE_P(Steps, StepTest, ::testing::ValuesIn(step_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerTest, AFaceThatCannotBeReadWhileSteppingKeepsThePreviousView) {
    for (int v = 1; v <= 2; ++v) write_view(v);
    open_viewer();
    const int first = shown_view();
    const int second = listed_views()[1];
    // The folder was complete when it was listed, so the missing face is met only when the step
    // tries to load it.
    fs::remove(project_dir() / ("VIEW_" + std::to_string(second)) / "face3.png");
    engine::LogCapture log;
    makeSkyBox::increment_index();
    // Three frames, so that a retry on each of them would show up as repeated log lines.
    env.frames(3);
    EXPECT_EQ(shown_view(), first);
    EXPECT_FALSE(makeSkyBox::update_required) << "no retry every frame";
    EXPECT_EQ(log.count("Inside Update Frame"), 1u);
    // The reload line and one more: the failed attempt is reported once and the viewer stays open.
    EXPECT_EQ(log.lines().size(), 2u) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(env.engine().scenes().active_name(), "RenderVR");
}

TEST_F(ViewerTest, AFaceThatDoesNotDecodeShowsThePlaceholder) {
    write_view(1);
    // The file keeps its name, so the folder still counts as a view; only its content is
    // unreadable. Unlike a missing face, this does not send the viewer back to the browser.
    ASSERT_TRUE(engine::write_file_atomic(project_dir() / "VIEW_1" / "face2.png", "not a png at all"));
    engine::LogCapture log;
    open_viewer();
    EXPECT_EQ(env.engine().scenes().active_name(), "RenderVR");
    auto sky = engine::gfx::RenderSettings::of(env.engine()).skybox();
    ASSERT_NE(sky, nullptr);
    // Face 2 belongs to the front slot. Face 0, on the left, shows that the other faces are not
    // replaced along with it.
    EXPECT_TRUE(sky->get_texture("_FrontTex")->is_placeholder());
    EXPECT_FALSE(sky->get_texture("_LeftTex")->is_placeholder());
    // Either the exact message or any line with the prefix is enough; the bool is cast so that
    // both can be added.
    EXPECT_GE(log.count("Cannot decode image: not a PNG image: PNG signature") +
                  static_cast<std::size_t>(log.contains_prefix("Cannot decode image: ")), 1u);
}

// ---- Slide show -------------------------------------------------------------------------------
TEST_F(ViewerTest, SlideShowStepsEveryTwelveSecondsAndWraps) {
    for (int v = 1; v <= 3; ++v) write_view(v);
    open_viewer();
    makeSkyBox::set_is_slide_show(true);
    env.frames(1);  // the reload that starts the first timer
    engine::LogCapture log;
    std::vector<int> indices;
    for (int frame = 1; frame <= 480; ++frame) {  // 48 seconds in tenths
        env.frames(1, 0.1);
        // Samples at 11.5, 23.5, 35.5 and 47.5 seconds, which gives 0, 1, 2 and, after the wrap, 0
        // again. The run ends at 48 seconds, before a fourth step.
        if (frame % 120 == 115) indices.push_back(makeSkyBox::view_index);  // half a second before each step
    }
    EXPECT_EQ(indices, (std::vector<int> { 0, 1, 2, 0 }));
    EXPECT_EQ(log.count("Increment index"), 3u);
    EXPECT_EQ(log.count("is_slide"), 3u);
    EXPECT_EQ(shown_view(), listed_views()[0]);
}

TEST_F(ViewerTest, ATimerPendingWhenTheSlideShowStopsStillStepsOnce) {
    for (int v = 1; v <= 3; ++v) write_view(v);
    open_viewer();
    makeSkyBox::set_is_slide_show(true);
    env.frames(1);
    // Five seconds into the twelve, so the timer is still pending when the show is switched off.
    env.frames(5, 1.0);
    makeSkyBox::set_is_slide_show(false);
    env.frames(1);
    engine::LogCapture log;
    // Long enough for two steps if the show were still running. One step shows that the pending
    // timer fires and that no new one follows it.
    env.frames(30, 1.0);
    EXPECT_EQ(makeSkyBox::view_index, 1);
    EXPECT_EQ(log.count("Increment index"), 1u);
}

// Timers left over from 0, 5 and 10 seconds would fire near 12, 17 and 22 seconds and add entries
// to the list of steps. Exactly two entries prove that each reload replaces the pending timer.
TEST_F(ViewerTest, AStepRestartsTheSlideShowClockSoOneTimerIsPending) {
    for (int v = 1; v <= 4; ++v) write_view(v);
    open_viewer();
    makeSkyBox::set_is_slide_show(true);
    env.frames(1);
    // Steps by hand 5 and 10 seconds in, and the slide show switched off and on at 13 seconds.
    std::vector<double> steps;
    engine::LogCapture log;
    std::size_t seen = 0;
    for (int tenth = 1; tenth <= 450; ++tenth) {
        env.frames(1, 0.1);
        if (tenth == 50 || tenth == 100) makeSkyBox::increment_index();
        if (tenth == 130) {
            makeSkyBox::set_is_slide_show(false);
            makeSkyBox::set_is_slide_show(true);
        }
        // This line is logged by the timer's steps and not by the calls above, so the manual steps
        // do not enter the list. Each new line is stamped with the simulated time of its frame.
        if (log.count("Increment index") > seen) {
            seen = log.count("Increment index");
            steps.push_back(tenth / 10.0);
        }
    }
    // One clock, started again by each reload: 13 + 12, then every 12 seconds.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_NEAR(steps[0], 25.1, 0.25);
    EXPECT_NEAR(steps[1], 37.2, 0.25);
}

// ---- VR mode ----------------------------------------------------------------------------------
TEST_F(ViewerTest, ToggleVrModeStoresOnlyAnExistingPreference) {
    auto& prefs = env.engine().prefs();
    ASSERT_FALSE(prefs.has_key("VR_Mode"));
    makeSkyBox::toggle_vr_mode();
    EXPECT_TRUE(makeSkyBox::get_vr_mode());
    EXPECT_FALSE(prefs.has_key("VR_Mode"));
    // Matches the mode the first toggle switched on, so the second toggle has a key to update and
    // turns VR off.
    prefs.set_string("VR_Mode", "VR");
    makeSkyBox::toggle_vr_mode();
    EXPECT_FALSE(makeSkyBox::get_vr_mode());
    EXPECT_EQ(prefs.get_string("VR_Mode"), "Panoramic");
    engine::Preferences reread;
    reread.open(prefs.file());
    EXPECT_EQ(reread.get_string("VR_Mode"), "Panoramic");  // saved at once
}

TEST_F(ViewerTest, OpeningInVrModeShowsTheGazePointerAndTurnsStereoOnAFrameLater) {
    write_view(1);
    // Set before the scene is loaded, so that the viewer starts in VR mode instead of being
    // toggled into it.
    makeSkyBox::vr_mode = true;
    makeSkyBox::set_sky_box_folder("samples/project_1");
    env.engine().scenes().load("RenderVR");
    env.frames(1);  // built and enabled at the end of this frame
    auto* pointer = engine::vr::find_gaze_pointer(*env.engine().scenes().active());
    ASSERT_NE(pointer, nullptr);
    EXPECT_TRUE(pointer->active_self());
    auto& layer = engine::vr::VrLayer::of(env.engine());
    EXPECT_FALSE(layer.stereo());
    // Frames are run singly here because the gap between the pointer appearing and stereo starting
    // is what is tested.
    env.frames(1);
    EXPECT_TRUE(layer.stereo());
}

// ---- Resources --------------------------------------------------------------------------------
TEST_F(ViewerTest, TexturesStayFlatOverManySteps) {
    auto renderer = engine::gfx::attach_renderer(env.engine(), renderer_options(true, 2));
    ASSERT_TRUE(renderer);
    for (int v = 1; v <= 4; ++v) write_view(v);
    open_viewer();
    auto settle = [&] { settle_prefetch(3); };
    settle();
    const int live = (*renderer)->live_texture_count();
    // Three views of six faces each.
    EXPECT_EQ(live, 18) << "the view shown and its two neighbours";
    for (int step = 0; step < 12; ++step) {
        if (step % 3 == 2) makeSkyBox::decrement_index();
        else makeSkyBox::increment_index();
        settle();
        EXPECT_EQ((*renderer)->live_texture_count(), live) << "step " << step;
    }
}

// Without a renderer the textures keep their pixels, so what is shown can be read back.
TEST_F(ViewerTest, APrefetchedStepShowsWhatIsOnDiskNow) {
    env.engine().set_service(std::make_shared<engine::gfx::ImageWorkers>(engine::gfx::ImageSettings {}, 2));
    for (int v = 1; v <= 3; ++v) write_view(v);
    open_viewer();
    settle_prefetch(3);
    // With three views, one step back from index 0 wraps to index 2.
    const int after = listed_views()[2];
    makeSkyBox::decrement_index();  // a prefetched neighbour, unchanged: the same view comes up
    env.frames(1);
    EXPECT_EQ(shown_view(), after);
    const int next = listed_views()[1];
    // Rewrite the next view's front face with another view's colour (and a later time).
    const fs::path front = project_dir() / ("VIEW_" + std::to_string(next)) / "face2.png";
    // View 9 is not in the project, so its colour can only come from the rewritten file.
    ASSERT_TRUE(engine::write_file_atomic(front, face_bytes(9, 2, ".png")));
    // A rewrite soon after the first write could carry the same timestamp on a coarse file clock;
    // three seconds make the change certain to show.
    fs::last_write_time(front, fs::last_write_time(front) + std::chrono::seconds(3));
    // The viewer stands at index 2, from where a step forward would wrap to 0. Starting from 0
    // makes the step land on index 1, the view just rewritten.
    makeSkyBox::view_index = 0;
    makeSkyBox::increment_index();
    env.frames(1);
    auto sky = engine::gfx::RenderSettings::of(env.engine()).skybox();
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->get_texture("_FrontTex")->pixel(0, 0), face_colour(9, 2)) << "read again, not the stale copy";
}

} // namespace
