/*
 * Checks the browser's menus in two ways: plain functions are called with tables of values, and
 * the interactive parts are driven by taps and frames in a small scene. make_browser builds that
 * scene and leaves pointers to its parts in a BrowserBits, which the test must declare before the
 * UiEnv. A tap on a thumbnail selects it and opens the context menu, whose controller remembers
 * the thumbnail; onDelete then passes control to the delete dialog, and thumbnails stay blocked
 * until that closes. The menu ignores touches for half a second after opening, so tests step
 * frames between taps.
 */
#include "UiTestScene.h"

#include "app/browser/ContextMenuController.h"
#include "app/browser/DeleteDialogController.h"
#include "app/browser/LogoScaler.h"
#include "app/browser/SyncProjectController.h"
#include "app/browser/Thumbnail.h"
#include "app/store/MetaDataManager.h"
#include "app/viewer/makeSkyBox.h"
#include "engine/ui/ModalDialog.h"
#include "engine/ui/Outline.h"
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace uitest;
using app::project_type;

// ---- Rules -----------------------------------------------------------------------------------

TEST(ContextMenu, EachCategoryAllowsItsButtons) {
    // A sample keeps only the first button, a shared project the first and the third, and
    // something that is no project gets none.
    struct Case {
        project_type type;
        app::ContextMenuButtons allowed;
    };
    const Case cases[] = {
        { project_type::USER, { true, true, true } },
        { project_type::SAMPLE, { true, false, false } },
        { project_type::SHARED, { true, false, true } },
        { project_type::NOT_A_PROJECT, { false, false, false } },
    };
    for (const Case& c : cases) EXPECT_EQ(app::buttons_for(c.type), c.allowed) << int(c.type);
}

// The touch point becomes the menu's lower left corner, with y growing upwards, and is pulled back
// only where the menu would leave the window at the top or the right.
TEST(ContextMenu, PlacementIsClampedAtTheTopAndRightOnly) {
    // A 540 x 960 window, a 240 x 200 unit menu at 2 pixels per unit: 480 x 400 pixels.
    const glm::vec2 screen { 540.0f, 960.0f }, menu { 240.0f, 200.0f };
    struct Case {
        const char* name;
        glm::vec2 touch, expected;
    };
    // The corner may go no further than 540 - 480 = 60 across and 960 - 400 = 560 up. A touch at
    // (530, 950) therefore ends at (60, 560), while (30, 300) is below both limits and stays.
    const Case cases[] = {
        { "middle_is_left_alone", { 30, 300 }, { 30, 300 } },
        { "near_the_right_edge_is_flush_with_it", { 200, 300 }, { 60, 300 } },
        { "near_the_top_edge_is_flush_with_it", { 30, 900 }, { 30, 560 } },
        { "top_right_corner_both", { 530, 950 }, { 60, 560 } },
        { "left_and_bottom_edges_are_not_guarded", { 0, 0 }, { 0, 0 } },
    };
    for (const Case& c : cases) {
        const glm::vec2 at = app::context_menu_position(c.touch, screen, menu, 2.0f);
        EXPECT_EQ(at, c.expected) << c.name;
    }
}

TEST(LogoScaler, FillsTheWidthBesideTheHamburgerAndGuardsAZeroWidth) {
    ASSERT_TRUE(app::logo_scale(1080, 200, 600, 20));
    // The margin counts on both sides of the logo: (1080 - 200) / (600 + 2 * 20) = 880 / 640 =
    // 1.375. In the next case (540 - 96) / (404 + 2 * 20) = 444 / 444 = 1.
    EXPECT_FLOAT_EQ(*app::logo_scale(1080, 200, 600, 20), 1.375f);
    EXPECT_FLOAT_EQ(*app::logo_scale(540, 96, 404, 20), 1.0f);
    EXPECT_FALSE(app::logo_scale(540, 96, 0, 0)) << "a logo without width keeps its size";
    // The width here is 10, but the margins bring the divisor to 10 + 2 * -5 = 0, so it is the sum
    // that has to be guarded and not the width alone.
    EXPECT_FALSE(app::logo_scale(540, 96, 10, -5));
}

TEST(SyncStatus, ShowsProgressWhileRunningAndNamesFailedCategoriesAfter) {
    const app::SyncStatusTexts t { "Getting projects", "{0} of {1} views", "Could not update: {0}", "Featured", "Mine", "Shared" };
    using S = app::SyncStream;
    // With a total of 0 there is nothing to count yet, so the progress part is left out.
    EXPECT_EQ(app::sync_status_line(t, true, 0, 0, {}), "Getting projects");
    EXPECT_EQ(app::sync_status_line(t, true, 3, 10, {}), "Getting projects · 3 of 10 views");
    EXPECT_EQ(app::sync_status_line(t, false, 10, 10, {}), "");
    // Once the run is over the counts no longer matter: 2 of 10 views is not mentioned, only the
    // category that failed.
    EXPECT_EQ(app::sync_status_line(t, false, 2, 10, { S::user }), "Could not update: Mine");
    // The samples stream failed twice but is named once, and the names are joined with a comma.
    EXPECT_EQ(app::sync_status_line(t, false, 2, 10, { S::samples, S::shared, S::samples }), "Could not update: Featured, Shared");
}

// ---- Thumbnails, the menu and the dialog in a scene ------------------------------------------

// Two cards side by side (centres 135,480 and 405,480 from the top-left), the context menu,
// its controller, and the delete dialog with its controller.
struct BrowserBits {
    // None of these pointers owns its object. They are good only while the UiEnv lives, and a card
    // and its thumbnail must not be used after the test has destroyed that card.
    engine::GameObject* card[2] {};
    app::Thumbnail* thumb[2] {};
    engine::GameObject* menu {};
    app::ContextMenuController* menu_controller {};
    app::DeleteDialogController* dialog {};
    engine::ui::ModalDialog* modal {};
};

// The builder captures b by reference and fills it while the scene is made, so b has to outlive
// the returned UiEnv.
UiEnv make_browser(BrowserBits& b) {
    return UiEnv([&b](engine::Scene& scene, engine::GameObject& canvas) {
        const app::project_folder folders[2] = { { project_type::USER, "Loft", "7" }, { project_type::SAMPLE, "Chalet", "3" } };
        for (int i = 0; i < 2; ++i) {
            engine::GameObject& card = child(canvas, "Card" + std::to_string(i), box(i == 0 ? -135.0f : 135.0f, 0, 250, 300));
            card.add_component<Image>(kWhite);
            // The Thumbnail sits on this child and not on the card. Its centre is 30 above the
            // card's, at 450 from the top, which is where the tests tap; the outline and the title
            // are looked up on the card.
            engine::GameObject& preview = child(card, "Preview", box(0, 30, 230, 230));
            preview.add_component<Image>();
            b.thumb[i] = &preview.add_component<app::Thumbnail>();
            b.thumb[i]->set_project_info(folders[i]);
            child(card, "Title", box(0, -120, 230, 40)).add_component<Text>(folders[i].project_name);
            b.card[i] = &card;
        }
        b.menu = &child(canvas, "Context Menu", box(0, 0, 240, 200));
        b.menu->add_component<Image>();
        // Starts hidden, so that an active menu later proves that a touch opened it.
        b.menu->set_active(false);
        engine::GameObject& controller = scene.create("Context Menu Controller");
        b.menu_controller = &controller.add_component<app::ContextMenuController>();
        // The two controllers refer to each other, so both objects must exist before the wiring is
        // complete; the menu's link to the dialog is therefore set near the end.
        b.menu_controller->context_menu.reset(b.menu);
        b.modal = &engine::ui::ModalDialog::create(canvas, "Delete Dialog");
        engine::GameObject& dialog_object = scene.create("Delete Dialog Controller");
        b.dialog = &dialog_object.add_component<app::DeleteDialogController>();
        b.dialog->delete_dialog.reset(&b.modal->game_object());
        b.dialog->context_menu.reset(b.menu);
        b.dialog->context_menu_controller_obj.reset(&controller);
        b.dialog->heading_text.reset(b.modal->heading());
        b.menu_controller->delete_dialog_controller.reset(&dialog_object);
        // An object without any controller component fills this reference, as no test here
        // synchronises a project.
        b.menu_controller->sync_controller.reset(&scene.create("Sync Project Controller"));
    });
}

// Counts the outlines instead of looking for one, so that a second outline added by a repeated
// touch is noticed.
int outlines(const engine::GameObject& card) {
    int n = 0;
    for (const auto& c : card.components()) n += dynamic_cast<const engine::ui::Outline*>(c.get()) != nullptr;
    return n;
}

TEST(Thumbnail, ATouchSelectsOneThumbnailOpensTheMenuAndStoresTheShareKeys) {
    BrowserBits b;
    UiEnv ui = make_browser(b);
    ui.tap({ 135, 450 });
    EXPECT_TRUE(b.thumb[0]->is_activated());
    EXPECT_TRUE(b.menu->active_self());
    // The controller remembers the preview object that carries the Thumbnail, not the card around
    // it.
    EXPECT_EQ(b.menu_controller->get_current_thumbnail(), &b.thumb[0]->game_object());
    EXPECT_EQ(ui.engine().prefs().get_string("share_project_id"), "7");
    EXPECT_EQ(ui.engine().prefs().get_string("share_project_name"), "Loft");
    EXPECT_FALSE(app::makeSkyBox::get_is_slide_show());
    const Text* title = b.card[0]->find_child("Title")->get_component<Text>();
    EXPECT_EQ(title->color(), app::Thumbnail::title_selected_color);

    ui.frames(40, 1.0 / 60.0);  // past the menu's half-second lock
    ui.tap({ 135, 450 });
    EXPECT_EQ(outlines(*b.card[0]), 1) << "a second touch adds no second outline";

    ui.frames(40, 1.0 / 60.0);
    ui.tap({ 405, 450 });
    // Gives the first card a frame to drop its outline before the components are counted.
    ui.frames(1);
    EXPECT_FALSE(b.thumb[0]->is_activated()) << "the touch on the other thumbnail deselects the first";
    EXPECT_EQ(outlines(*b.card[0]), 0);
    EXPECT_EQ(title->color(), app::Thumbnail::title_color);
    EXPECT_TRUE(b.thumb[1]->is_activated());
    // The keys are overwritten with the text NULL and not removed, so the previous project's 7 and
    // Loft cannot be shared by mistake.
    EXPECT_EQ(ui.engine().prefs().get_string("share_project_id"), "NULL") << "a sample is not shareable";
    EXPECT_EQ(ui.engine().prefs().get_string("share_project_name"), "NULL");
}

TEST(Thumbnail, WhileSelectedItsPictureStepsThroughTheViewsOncePerSecond) {
    BrowserBits b;
    UiEnv ui = make_browser(b);
    // The sample "3" with two whole views on disk.
    const std::filesystem::path project = ui.engine().data_dir() / "samples" / "project_3";
    // The folder is named after the project's id, 3. A view counts as whole once its six face
    // files exist; their content does not matter, because the test follows the view index and not
    // the pixels.
    for (const char* view : { "VIEW_1", "VIEW_2" }) {
        std::filesystem::create_directories(project / view);
        for (int f = 0; f < 6; ++f) std::ofstream(project / view / ("face" + std::to_string(f) + ".jpg")) << "not a jpeg";
    }
    app::MetaDataManager meta(ui.engine().data_dir().string());
    b.thumb[1]->set_meta_data_manager(&meta);
    ASSERT_EQ(b.thumb[1]->get_views().size(), 2u);
    ui.tap({ 405, 450 });
    EXPECT_EQ(b.thumb[1]->get_view_index(), 0);
    // 64 frames at 1/60 second are about 1.07 seconds, enough for one step. The 62 that follow
    // bring the total to 2.1 seconds, so exactly one more step falls due.
    ui.frames(64, 1.0 / 60.0);
    EXPECT_EQ(b.thumb[1]->get_view_index(), 1);
    ui.frames(62, 1.0 / 60.0);
    EXPECT_EQ(b.thumb[1]->get_view_index(), 0) << "wraps from the last view to the first";
    ui.tap({ 20, 900 });  // elsewhere: deselected
    EXPECT_FALSE(b.thumb[1]->is_activated());
    ui.frames(70, 1.0 / 60.0);  // the step already waiting still happens
    const int after = b.thumb[1]->get_view_index();
    ui.frames(130, 1.0 / 60.0);
    EXPECT_EQ(b.thumb[1]->get_view_index(), after) << "no cycling once deselected";
}

TEST(Thumbnail, ATouchWhileTheDialogIsOpenDoesNothing) {
    BrowserBits b;
    UiEnv ui = make_browser(b);
    // Sets the same block that onDelete leaves behind while the dialog is open, without needing
    // the dialog itself.
    b.menu_controller->disable_menu();
    ui.tap({ 405, 450 });
    EXPECT_FALSE(b.thumb[1]->is_activated());
    EXPECT_FALSE(b.menu->active_self());
    EXPECT_EQ(outlines(*b.card[1]), 0);
}

TEST(DeleteDialog, NamesTheProjectAndClosesAndUnlocksWhenARebuildDestroysItsThumbnail) {
    BrowserBits b;
    UiEnv ui = make_browser(b);
    ui.tap({ 135, 450 });
    b.menu_controller->onDelete();
    ui.frames(1);
    ASSERT_TRUE(b.dialog->is_shown());
    // The name comes from the project info of the touched thumbnail, here Loft on the first card.
    EXPECT_EQ(b.modal->heading()->text(), b.dialog->get_heading_string() + " Loft?");
    EXPECT_FALSE(b.menu->active_self()) << "the dialog replaces the menu";
    EXPECT_TRUE(b.menu_controller->is_menu_disabled());

    // The thumbnail is a child of the card and goes with it, while the dialog still has it as its
    // subject. The frames that follow let the dialog notice.
    b.card[0]->destroy();  // what a rebuild of the list does
    ui.frames(2);
    EXPECT_FALSE(b.dialog->is_shown());
    EXPECT_FALSE(b.menu_controller->is_menu_disabled()) << "thumbnails react again";
    b.dialog->on_yes();  // a late yes has nothing to delete and must not touch the freed object
    EXPECT_FALSE(b.dialog->is_shown());
}

TEST(ContextMenu, ClosesWhenItsThumbnailGoesAndOnATouchOutsideAfterItsLock) {
    BrowserBits b;
    UiEnv ui = make_browser(b);
    ui.tap({ 135, 450 });
    ASSERT_TRUE(b.menu->active_self());
    ui.tap({ 20, 900 });
    EXPECT_TRUE(b.menu->active_self()) << "locked for half a second after opening";
    ui.frames(40, 1.0 / 60.0);
    ui.tap({ 20, 900 });
    EXPECT_FALSE(b.menu->active_self());

    ui.frames(40, 1.0 / 60.0);
    ui.tap({ 405, 450 });
    ASSERT_TRUE(b.menu->active_self());
    // No touch follows this, so the menu has to close by noticing that its thumbnail has gone.
    b.card[1]->destroy();
    ui.frames(2);
    EXPECT_FALSE(b.menu->active_self());
}

} // namespace
