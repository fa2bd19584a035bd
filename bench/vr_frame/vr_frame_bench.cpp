// The frame time of the stereo view (both eyes draw the skybox and the floor menu, then one
// lens-correction pass per eye) against the flat view of the same project at the same window
// size, GL renderer on SDL's offscreen driver, measured side by side in one run.
//   vr_frame_bench [--size 2048] [--frames 120] [--width 1280] [--height 720] [--no-menu]

#include "PanoramaWriter.h"
#include "app/viewer/makeSkyBox.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/testing.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/RendererSetup.h"
#include "engine/ui/UiServices.h"
#include "engine/vr/VrLayer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace app {
void build_render_vr_scene(engine::Scene& scene);
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using app::makeSkyBox;

struct Args {
    int size { 2048 };
    int frames { 120 };
    int width { 1280 };
    int height { 720 };
    bool menu { true };  // --no-menu: the stereo view alone, to see what the panel costs
};

Args parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--no-menu") a.menu = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--size") a.size = std::atoi(argv[i + 1]);
        else if (k == "--frames") a.frames = std::atoi(argv[i + 1]);
        else if (k == "--width") a.width = std::atoi(argv[i + 1]);
        else if (k == "--height") a.height = std::atoi(argv[i + 1]);
    }
    return a;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Median milliseconds of one frame (run, then the GPU finished) of the viewer in one mode.
double frame_ms(const fs::path& data, const Args& args, bool vr) {
    makeSkyBox::vr_mode = vr;
    engine::EngineOptions options;
    options.headless = true;
    options.data_dir = data;
    options.clock = std::make_unique<engine::ManualClock>();
    options.console_log = false;
    engine::Engine engine(std::move(options));
    engine.screen().set_shape_sizes(args.height, args.width);
    engine::gfx::RendererOptions renderer_options;
    renderer_options.headless = false;
    auto renderer = engine::gfx::attach_renderer(engine, renderer_options);
    if (!renderer) {
        std::cerr << "vr_frame_bench: no renderer: " << renderer.error().message << "\n";
        std::exit(1);
    }
    engine::ui::attach_input_and_ui(engine);
    engine.scenes().register_scene("RenderVR", app::build_render_vr_scene);
    engine.scenes().register_scene("MainGUI", [](engine::Scene&) {});
    engine.scenes().register_scene("transition_scene", [](engine::Scene&) {});
    makeSkyBox::set_sky_box_folder("samples/project_1");
    makeSkyBox::set_is_slide_show(false);
    engine.scenes().load("RenderVR");
    for (int i = 0; i < 5; ++i) engine.run_frame();
    engine::vr::VrLayer& layer = engine::vr::VrLayer::of(engine);
    if (vr) {
        layer.load_device("Cardboard");
        // Looking down at the floor menu, so that both eyes draw it.
        layer.set_scripted_pose(engine::euler_to_quat({ 30.0f, 0.0f, 0.0f }));
        engine::GameObject* panel = engine.scenes().active()->find_any("Floor_Canvas");
        if (!layer.stereo() || !panel || !panel->active_in_hierarchy()) {
            std::cerr << "vr_frame_bench: the stereo view with the floor menu did not come up\n";
            std::exit(1);
        }
        if (!args.menu) panel->set_active(false);
    }
    for (int i = 0; i < 5; ++i) engine.run_frame();
    std::vector<double> times;
    for (int i = 0; i < args.frames; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(17));  // past the renderer's 60 Hz pacing
        const auto t0 = Clock::now();
        engine.run_frame();
        (*renderer)->finish();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    makeSkyBox::view_folder_paths.clear();
    makeSkyBox::image_extensions.clear();
    makeSkyBox::vr_mode = false;
    return median(times);
}

} // namespace

int main(int argc, char** argv) {
    const Args args = parse(argc, argv);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const fs::path data = engine::testing::make_temp_dir("ombrelux-vr-frame");
    tools::PanoramaOptions options;
    options.size = args.size;
    options.seed = 1;
    if (auto w = tools::write_view(data / "samples" / "project_1", "1", options); !w) {
        std::cerr << "vr_frame_bench: " << w.error().message << "\n";
        return 1;
    }
    const double flat = frame_ms(data, args, false);
    const double stereo = frame_ms(data, args, true);
    std::printf("window %dx%d, faces %d px, %d frames each: flat %.2f ms, stereo with the floor menu %.2f ms\n", args.width,
                args.height, args.size, args.frames, flat, stereo);
    std::printf("target: stereo <= 2.2x flat\n");
    std::error_code ec;
    fs::remove_all(data, ec);
    std::printf("BENCH vr_frame ratio=%.3f flat_ms=%.2f stereo_ms=%.2f cores=%u\n", flat > 0 ? stereo / flat : 0.0, flat, stereo,
                std::thread::hardware_concurrency());
    return 0;
}
