// How fast the viewer steps between views, against the floor of decoding the six faces with
// TurboJPEG alone, measured side by side in one run:
//   (a) floor: six faces decoded serially from memory into reused RGBA buffers
//   (b) cold step (the view not prepared): read, decode and upload, null and GL renderer
//   (c) warm step to the next view after an idle second: request to new skybox material
// plus the peak RSS after 2 and after N steps and the live texture count.
//   view_step_bench [--size 2048] [--views 10] [--steps 100] [--idle 1.0] [--repeat 5] [--grain 12] [--load]
// --load keeps every core busy with a spinning child process for the run (stopped by its id).

#include "PanoramaWriter.h"
#include "app/viewer/makeSkyBox.h"
#include "engine/core/Engine.h"
#include "engine/core/testing.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/RenderSettings.h"
#include "engine/gfx/RendererSetup.h"
#include "engine/gfx/TexturePrefetcher.h"
#include "engine/platform/Files.h"

#include <turbojpeg.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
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

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

long peak_rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

struct Args {
    int size { 2048 };
    int views { 10 };
    int steps { 100 };
    double idle { 1.0 };
    int repeat { 5 };
    int grain { 12 };  // photographs' noise: smooth synthetic faces would decode unrealistically fast
    bool load { false };  // every core kept busy by a spinning process of our own for the run
};

Args parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--load") a.load = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--size") a.size = std::atoi(argv[i + 1]);
        else if (k == "--views") a.views = std::atoi(argv[i + 1]);
        else if (k == "--steps") a.steps = std::atoi(argv[i + 1]);
        else if (k == "--idle") a.idle = std::atof(argv[i + 1]);
        else if (k == "--repeat") a.repeat = std::atoi(argv[i + 1]);
        else if (k == "--grain") a.grain = std::atoi(argv[i + 1]);
    }
    a.views = std::max(a.views, 4);
    a.repeat = std::max(a.repeat, 1);
    return a;
}

// (a) TurboJPEG alone: the six faces of one view, serially, into buffers made once.
double floor_ms(const fs::path& view, int repeat) {
    std::vector<std::string> faces;
    for (int k = 0; k < 6; ++k) faces.push_back(*engine::read_file(view / ("face" + std::to_string(k) + ".jpg")));
    tjhandle tj = tjInitDecompress();
    std::vector<std::vector<unsigned char>> out(6);
    auto decode_all = [&] {
        for (std::size_t k = 0; k < 6; ++k) {
            int w = 0, h = 0, ss = 0, cs = 0;
            const auto* data = reinterpret_cast<const unsigned char*>(faces[k].data());
            tjDecompressHeader3(tj, data, faces[k].size(), &w, &h, &ss, &cs);
            out[k].resize(static_cast<std::size_t>(w) * h * 4);
            tjDecompress2(tj, data, faces[k].size(), out[k].data(), w, 0, h, TJPF_RGBA, TJFLAG_FASTDCT);
        }
    };
    decode_all();  // buffers touched once, outside the timing
    std::vector<double> times;
    for (int r = 0; r < repeat; ++r) {
        const auto t0 = Clock::now();
        decode_all();
        times.push_back(ms_since(t0));
    }
    tjDestroy(tj);
    return median(times);
}

// One viewer screen on its own engine and renderer.
class Viewer {
public:
    Viewer(const fs::path& data_dir, bool gl) {
        engine::EngineOptions options;
        options.headless = true;
        options.data_dir = data_dir;
        options.clock = std::make_unique<engine::ManualClock>();
        options.console_log = false;
        m_engine = std::make_unique<engine::Engine>(std::move(options));
        engine::gfx::RendererOptions renderer_options;
        renderer_options.headless = !gl;
        auto renderer = engine::gfx::attach_renderer(*m_engine, renderer_options);
        if (!renderer) {
            std::cerr << "view_step_bench: no renderer: " << renderer.error().message << "\n";
            std::exit(1);
        }
        m_renderer = *renderer;
        auto& scenes = m_engine->scenes();
        scenes.register_scene("RenderVR", app::build_render_vr_scene);
        scenes.register_scene("MainGUI", [](engine::Scene&) {});
        scenes.register_scene("transition_scene", [](engine::Scene&) {});
        makeSkyBox::set_sky_box_folder("samples/project_1");
        makeSkyBox::set_is_slide_show(false);
        scenes.load("RenderVR");
        frames(3);
        settle();
    }
    ~Viewer() { makeSkyBox::view_folder_paths.clear(); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) m_engine->run_frame();
    }
    // Idle frames (about 50 a second) until the neighbours are decoded and uploaded.
    void settle() {
        auto* prefetcher = m_engine->scenes().active()->find_component<engine::gfx::TexturePrefetcher>();
        const auto t0 = Clock::now();
        while (prefetcher->ready_count() < 3 && ms_since(t0) < 10000) idle_frame();
    }
    void idle_frame() {
        m_engine->run_frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the renderer's 60 Hz pacing
    }
    void idle_for(double seconds) {
        const auto t0 = Clock::now();
        while (ms_since(t0) < seconds * 1000.0) idle_frame();
    }

    // (b) a view that is not a neighbour: read, decode, upload (and draw), to the GPU's end.
    double cold_step() {
        settle();
        makeSkyBox::view_index = (makeSkyBox::view_index + makeSkyBox::get_number_of_views() / 2) % makeSkyBox::get_number_of_views();
        const auto t0 = Clock::now();
        makeSkyBox::update_required = true;
        m_engine->run_frame();
        m_renderer->finish();
        return ms_since(t0);
    }

    // (c) the next view after idling: from the request to the new material being the skybox.
    double warm_step(double idle_seconds) {
        settle();
        idle_for(idle_seconds);
        auto& settings = engine::gfx::RenderSettings::of(*m_engine);
        const auto before = settings.skybox_changes();
        double shown_at = -1;
        const auto t0 = Clock::now();
        m_probe = [&] {
            if (shown_at < 0 && settings.skybox_changes() != before) shown_at = ms_since(t0);
        };
        makeSkyBox::increment_index();
        m_engine->run_frame();
        m_probe = {};
        return shown_at;
    }
    void hook_probe() {
        m_engine->add_frame_hook(engine::FramePhase::AfterUpdate, [this] {
            if (m_probe) m_probe();
        });
    }
    int live_textures() const { return m_renderer->live_texture_count(); }

private:
    std::unique_ptr<engine::Engine> m_engine;
    engine::gfx::Renderer* m_renderer { nullptr };
    std::function<void()> m_probe;
};

// A child process spinning one thread per core until it is stopped by its process id.
class BusyCores {
public:
    BusyCores() {
        m_pid = fork();
        if (m_pid != 0) return;
        std::vector<std::thread> spinners;
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            spinners.emplace_back([] {
                volatile std::uint64_t x = 0;
                for (;;) x = x + 1;
            });
        for (auto& t : spinners) t.join();
        _exit(0);
    }
    ~BusyCores() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    pid_t m_pid { -1 };
};

} // namespace

int main(int argc, char** argv) {
    const Args args = parse(argc, argv);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const fs::path data = engine::testing::make_temp_dir("ombrelux-view-step");
    const fs::path project = data / "samples" / "project_1";
    std::cout << "preparing " << args.views << " views of six " << args.size << "x" << args.size
              << " JPEG faces (q85, grain " << args.grain << ")\n";
    for (int v = 1; v <= args.views; ++v) {
        tools::PanoramaOptions options;
        options.size = args.size;
        options.seed = static_cast<std::uint32_t>(v);
        options.grain = args.grain;
        if (auto w = tools::write_view(project, std::to_string(v), options); !w) {
            std::cerr << "view_step_bench: " << w.error().message << "\n";
            return 1;
        }
    }
    const unsigned cores = std::thread::hardware_concurrency();
    std::optional<BusyCores> busy;
    if (args.load) {
        busy.emplace();
        std::printf("under load: every core kept busy by a spinning process\n");
    }

    const double a = floor_ms(project / "VIEW_1", args.repeat);
    std::printf("(a) floor, TurboJPEG serial decode of six faces: %.1f ms\n", a);

    std::vector<double> cold_null, cold_gl, warm;
    {
        Viewer viewer(data, false);
        for (int r = 0; r < args.repeat; ++r) cold_null.push_back(viewer.cold_step());
    }
    std::printf("(b) cold step, null renderer: %.1f ms  (b/a %.2f)\n", median(cold_null), median(cold_null) / a);
    long rss_2 = 0, rss_n = 0;
    int textures_2 = 0, textures_n = 0;
    {
        Viewer viewer(data, true);
        viewer.hook_probe();
        for (int r = 0; r < args.repeat; ++r) cold_gl.push_back(viewer.cold_step());
        std::printf("(b) cold step, GL renderer: %.1f ms  (b/a %.2f)\n", median(cold_gl), median(cold_gl) / a);
        for (int r = 0; r < std::min(args.repeat, 3); ++r) warm.push_back(viewer.warm_step(args.idle));
        std::printf("(c) warm step after %.1f s idle, GL renderer: %.2f ms  (c/a %.3f)\n", args.idle, median(warm), median(warm) / a);
        for (int s = 1; s <= args.steps; ++s) {
            viewer.settle();
            makeSkyBox::increment_index();
            viewer.frames(1);
            if (s == 2) {
                viewer.settle();
                rss_2 = peak_rss_kib();
                textures_2 = viewer.live_textures();
            }
        }
        viewer.settle();
        rss_n = peak_rss_kib();
        textures_n = viewer.live_textures();
    }
    const double growth = rss_2 > 0 ? static_cast<double>(rss_n - rss_2) / static_cast<double>(rss_2) : 0.0;
    std::printf("peak RSS after 2 steps %ld KiB, after %d steps %ld KiB (growth %.1f%%); live textures %d then %d\n",
                rss_2, args.steps, rss_n, growth * 100.0, textures_2, textures_n);
    std::printf("cores %u; targets with 4 or more cores: cold null <= 0.6, cold GL <= 1.6, warm <= 0.1, RSS growth <= 5%%\n", cores);
    std::error_code ec;
    fs::remove_all(data, ec);
    std::printf("BENCH view_step ratio=%.3f cold_null=%.2f cold_gl=%.2f rss_growth=%.3f floor_ms=%.1f textures=%d/%d cores=%u load=%d\n",
                median(warm) / a, median(cold_null) / a, median(cold_gl) / a, growth, a, textures_2, textures_n, cores,
                args.load ? 1 : 0);
    return 0;
}
