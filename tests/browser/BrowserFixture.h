/*
 * Runs the browser screen on a test engine and lets tests steer it through files, preferences and
 * injected input. SetUp() installs the input and event services and registers the scenes; a test
 * then writes projects, the shared list or the token into the engine's data folder and calls
 * open(), which loads the screen and steps frames until it has settled. Data should be in place
 * before open(), because the screen reads it while it wakes and lists. The accessors look
 * components up in the active scene, so they need a loaded screen and should be called again after
 * a reload.
 */
#pragma once
// A headless engine on the real "MainGUI" screen, with input and the event system, and helpers
// that write sample and shared projects (six small JPEG faces per view), the shared-with file
// and the sign-in token into its data folder.

#include "app/browser/InitialFoldersController.h"
#include "app/browser/MainGUI.h"
#include "app/browser/SwipeGestureController.h"
#include "app/browser/SwipeToggleStateController.h"
#include "app/browser/Thumbnail.h"
#include "app/scenes/MainGUIScene.h"
#include "app/store/MetaDataManager.h"
#include "app/viewer/makeSkyBox.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/testing.h"
#include "engine/input/Input.h"
#include "engine/platform/Files.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "tests/gfx/GfxTestImages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace browser_test {

namespace fs = std::filesystem;

// The three states differ on disk: no file at all, a file that lists no project, and a file with
// one project whose faces are present.
enum class SharedFile { Missing, Empty, Full };

// Each test gets a fresh engine and input service; only the VR flag is static and outlives a test,
// which is why it is reset on both sides.
class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::makeSkyBox::vr_mode = false;
        auto input = std::make_shared<engine::Input>(engine());
        m_input = input.get();
        // The engine is handed the shared pointer while the fixture keeps a plain one for input(),
        // so input() is valid only as long as the engine holds the service.
        engine().set_service<engine::Input>(input);
        engine().set_service<engine::ui::EventSystem>(std::make_shared<engine::ui::EventSystem>(engine(), *input));
        engine().scenes().register_scene("MainGUI", app::build_main_gui_scene);
        // A minimal scene is enough here, since tests only check that its name became the active
        // one.
        engine().scenes().register_scene("choose_language", [](engine::Scene& s) { s.create("chooser"); });
        // With 1 stored, the wake step stays on the browser; an absent value or 0 would send every
        // test to the language choice.
        engine().prefs().set_int("isFirstTime", 1);
        engine().prefs().set_string("Language", "English");
    }
    void TearDown() override { app::makeSkyBox::vr_mode = false; }

    engine::Engine& engine() { return env.engine(); }
    engine::Scene& scene() { return *engine().scenes().active(); }
    engine::Input& input() { return *m_input; }
    void frames(int n, double step = 1.0 / 60.0) { env.frames(n, step); }

    // ---- Data -------------------------------------------------------------------------------
    app::MetaDataManager& store() {
        // Created at first use, so it is built on the data folder of this test's engine. It is
        // declared after env and is therefore destroyed before it.
        if (!m_store) m_store = std::make_unique<app::MetaDataManager>(env.data_dir().string());
        return *m_store;
    }
    // View ids count from 1, matching the VIEW_1, VIEW_2 folders that write_faces() creates; two
    // views give ids "1" and "2".
    static app::MetaDataNode node(const std::string& id, const std::string& name, int views) {
        app::MetaDataNode n;
        n.set_project_id(id);
        n.set_project_name(name);
        n.set_view_count(views);
        for (int v = 0; v < views; ++v) {
            app::meta_data_view view;
            view.view_id = std::to_string(v + 1);
            view.view_name = "View " + std::to_string(v + 1);
            n.add_view(view);
        }
        return n;
    }
    // Six faces of `size` pixels in each of `views` view folders under `project_dir`.
    static void write_faces(const fs::path& project_dir, int views, int size) {
        // Encoded once and written to every face, so the pictures differ in path but not in
        // content.
        const std::string face = gfx_test::jpeg(size, size, 40, 120, 200);
        for (int v = 0; v < views; ++v)
            for (int k = 0; k < 6; ++k) {
                const fs::path dir = project_dir / ("VIEW_" + std::to_string(v + 1));
                fs::create_directories(dir);
                // A failed ASSERT returns from this helper only, and the calling test carries on;
                // it also forces the helper to return void.
                ASSERT_TRUE(engine::write_file_atomic(dir / ("face" + std::to_string(k) + ".jpg"), face));
            }
    }
    void add_sample(const std::string& id, const std::string& name, int views = 1, int size = 64) {
        // Runs before each append so that the samples' file exists for the first one. Repeated
        // calls add up: three add_sample() calls list three projects.
        store().init_app_meta_data(app::file_type::application_sample);
        store().append_new_meta_data(node(id, name, views), app::file_type::application_sample);
        write_faces(env.data_dir() / "samples" / ("project_" + id), views, size);
    }
    void set_shared(SharedFile state) {
        const fs::path file = env.data_dir() / "shared" / "shared_with.xml";
        std::error_code ec;
        // Each state starts from no file, so a loop over cases carries nothing over from the last
        // pass. The error code keeps an already absent file from throwing.
        fs::remove(file, ec);
        if (state == SharedFile::Missing) return;
        store().init_app_meta_data(app::file_type::shared_with);
        if (state == SharedFile::Full) {
            store().append_new_meta_data(node("QJVLMG", "Lake House", 1), app::file_type::shared_with);
            // Shared projects sit in a folder named by the bare id, whereas samples use "project_"
            // plus the id.
            write_faces(env.data_dir() / "shared" / "QJVLMG", 1, 32);
        }
    }
    void set_signed_in(bool on) {
        // The text "NULL" in the token file counts as signed out; other text, such as "token-abc",
        // counts as signed in.
        ASSERT_TRUE(engine::write_file_atomic(env.data_dir() / "token.cookie", std::string(on ? "token-abc" : "NULL")));
    }

    // ---- Screen -----------------------------------------------------------------------------
    // Loads the browser and runs the frames that build it and list the first category.
    void open(int settle = 30) {
        engine().scenes().load("MainGUI");
        frames(settle);
    }
    app::MainGUI& gui() { return *scene().find_component<app::MainGUI>(); }
    app::InitialFoldersController& folders() { return *scene().find_component<app::InitialFoldersController>(); }
    app::SwipeGestureController& swipe() { return *scene().find_component<app::SwipeGestureController>(); }
    app::SwipeToggleStateController& dots() { return *scene().find_component<app::SwipeToggleStateController>(); }
    engine::GameObject& content() { return *scene().find_any("Canvas/Scroll View/Content"); }
    // Titles of the live thumbnails, in child order.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < content().child_count(); ++i) {
            engine::GameObject* c = content().child(i);
            // A thumbnail queued for destruction is still a child until the engine removes it, so
            // counting it would show duplicates right after a rebuild.
            if (c->destroy_queued()) continue;
            out.push_back(c->find_child("Title")->get_component<engine::ui::Text>()->text());
        }
        return out;
    }
    // Gives 0 both for a heading at rest and for no heading at all, so a test that needs a heading
    // must check for it separately.
    float heading_x() {
        engine::GameObject* h = folders().get_current_heading();
        return h ? h->get_component<engine::ui::RectTransform>()->anchored_position().x : 0.0f;
    }

    engine::testing::TestEngine env;
    engine::Input* m_input { nullptr };
    std::unique_ptr<app::MetaDataManager> m_store;
};

} // namespace browser_test
