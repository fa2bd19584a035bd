#pragma once
// A headless engine with a "RenderVR" screen, a stand-in "MainGUI", and helpers that write small
// projects into its data folder. Each view's faces are solid colours that name the view and face.

#include "app/viewer/makeSkyBox.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/testing.h"
#include "engine/gfx/Image.h"
#include "engine/gfx/RenderSettings.h"
#include "engine/gfx/RendererSetup.h"
#include "engine/platform/Files.h"

#include <filesystem>
#include "tests/gfx/GfxTestImages.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace app {
void build_render_vr_scene(engine::Scene& scene);
}

namespace viewer_test {

using gfx_test::renderer_options;

namespace fs = std::filesystem;

// Face k of view v is a 2x2 image of colour (v * 20, k * 40, 99).
inline glm::u8vec4 face_colour(int view, int face) {
    return { static_cast<std::uint8_t>(view * 20), static_cast<std::uint8_t>(face * 40), 99, 255 };
}

inline std::string face_bytes(int view, int face, const std::string& extension) {
    const glm::u8vec4 c = face_colour(view, face);
    std::vector<std::uint8_t> px;
    for (int i = 0; i < 4; ++i) px.insert(px.end(), { c.r, c.g, c.b, 255 });
    return extension == ".png" ? *engine::gfx::encode_png(px.data(), 2, 2) : *engine::gfx::encode_jpeg(px.data(), 2, 2, 100);
}

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_viewer_state();
        auto& scenes = env.engine().scenes();
        scenes.register_scene("RenderVR", app::build_render_vr_scene);
        scenes.register_scene("MainGUI", [](engine::Scene& s) { s.create("browser"); });
        scenes.register_scene("transition_scene", [](engine::Scene& s) { s.create("transition"); });
    }
    void TearDown() override { reset_viewer_state(); }

    static void reset_viewer_state() {
        app::makeSkyBox::sky_box_folder.clear();
        app::makeSkyBox::view_folder_paths.clear();
        app::makeSkyBox::image_extensions.clear();
        app::makeSkyBox::view_index = 0;
        app::makeSkyBox::is_slide_show = false;
        app::makeSkyBox::vr_mode = false;
        app::makeSkyBox::update_required = false;
    }

    fs::path project_dir() const { return env.data_dir() / "samples" / "project_1"; }
    // A view folder with the given file names (each a face image named for its view number).
    void write_view_files(const std::string& folder, int view, const std::vector<std::string>& names) {
        fs::create_directories(project_dir() / folder);
        for (const std::string& name : names) {
            const fs::path p(name);
            const std::string stem = p.stem().string();
            const int face = stem.size() == 5 && stem.rfind("face", 0) == 0 ? stem[4] - '0' : 0;
            ASSERT_TRUE(engine::write_file_atomic(project_dir() / folder / name, face_bytes(view, face, p.extension().string())));
        }
    }
    void write_view(int view, const std::string& extension = ".png") {
        std::vector<std::string> names;
        for (int k = 0; k < 6; ++k) names.push_back("face" + std::to_string(k) + extension);
        write_view_files("VIEW_" + std::to_string(view), view, names);
    }
    // Opens the viewer as the browser does: folder, slide show off, then the screen; runs the
    // frame that builds it and the first frame of the screen.
    void open_viewer() {
        app::makeSkyBox::set_sky_box_folder("samples/project_1");
        app::makeSkyBox::set_is_slide_show(false);
        env.engine().scenes().load("RenderVR");
        env.frames(2);
    }
    // Runs frames until the viewer's neighbours are decoded and uploaded (real time passes).
    void settle_prefetch(std::size_t sets) {
        auto* prefetcher = env.engine().scenes().active()->find_component<engine::gfx::TexturePrefetcher>();
        for (int i = 0; i < 2000 && prefetcher->ready_count() < sets; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            env.frames(1);
        }
        ASSERT_EQ(prefetcher->ready_count(), sets);
    }
    app::makeSkyBox* viewer() const {
        engine::Scene* scene = env.engine().scenes().active();
        return scene ? scene->find_component<app::makeSkyBox>() : nullptr;
    }
    // The view number shown, read from the skybox's "_FrontTex" (face2) colour.
    int shown_view() {
        auto sky = engine::gfx::RenderSettings::of(env.engine()).skybox();
        if (!sky) return -1;
        auto front = sky->get_texture("_FrontTex");
        return front ? front->pixel(0, 0).r / 20 : -1;
    }
    // The view numbers in listing order (folder names are VIEW_<n>).
    std::vector<int> listed_views() const {
        std::vector<int> out;
        for (const std::string& p : app::makeSkyBox::view_folder_paths)
            out.push_back(std::stoi(fs::path(p).filename().string().substr(5)));
        return out;
    }

    mutable engine::testing::TestEngine env;
};

} // namespace viewer_test
