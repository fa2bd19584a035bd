// How fast the browser opens on a data folder of many projects, against two floors measured side
// by side in the same run:
//   window floor: a process that opens an SDL window with a GL context, draws one frame, exits
//   decode floor: the visible thumbnails' face0 files decoded at full size, serially, TurboJPEG
//   browser: `ombrelux` from process start to the first frame with every visible picture on
//            screen (its log line "Browser shown: ...")
// and the browser's steady frame time while idle against an empty screen's, in one window.
//   browser_start_bench [--projects 50] [--views 3] [--size 2048] [--repeat 3] [--frames 100]
// Target: browser <= 1.5 x window + 0.25 x decode (ratio <= 1), idle frame <= 2 ms above empty.

#include "app/browser/MainGUI.h"
#include "app/scenes/Scenes.h"
#include "app/store/MetaDataManager.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/testing.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/RendererSetup.h"
#include "engine/platform/Files.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Fonts.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiServices.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// Builds one project, hard-links it into a folder of sample projects, then times child processes
// and in-process work on that folder. Each round runs a window child, a browser child and a decode
// pass in that order, because the decode pass needs the picture count the browser logged. The
// program starts itself again for the window child, so that figure includes process start just as
// the browser's does. Medians over the rounds form the ratio; the idle comparison then runs in
// this process on the same data folder, which is removed afterwards.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Takes its own copy, so sorting leaves the caller's order alone. With an even count it picks the
// upper of the two middle values: 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

struct Args {
    int projects { 50 };
    int views { 3 };
    int size { 2048 };
    int repeat { 3 };
    int frames { 100 };
};

// Reads name and value in pairs. A name left without a value at the end is ignored, so `--size
// 1024 --repeat` changes only the size, and an unknown name is skipped along with its value.
Args parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        const int v = std::atoi(argv[i + 1]);
        if (k == "--projects") a.projects = v;
        else if (k == "--views") a.views = v;
        else if (k == "--size") a.size = v;
        else if (k == "--repeat") a.repeat = v;
        else if (k == "--frames") a.frames = v;
    }
    return a;
}

// Returns the child's pid, or -1 when it cannot be started; the caller has to reap it with
// waitpid. posix_spawn does not search PATH, so the first argument must be a usable path.
pid_t spawn(const std::vector<std::string>& args) {
    // These pointers borrow the characters of `args`, which stays alive and unchanged for the
    // whole call. The null at the end marks where the list stops.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// ---- The floors --------------------------------------------------------------------------------

// The child of the window floor: a window, one cleared frame, exit.
int window_floor_child() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    // GL attributes apply to windows created after them, so they have to precede SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 540, 960, SDL_WINDOW_OPENGL);
    if (!window) return 1;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    glClearColor(0.9f, 0.9f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    // Blocks until the GL commands are done, so the frame's work is finished before the process
    // exits.
    glFinish();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

// Time from before the spawn until the child has been reaped. The trailing "1" is a filler: main
// recognises the child by exactly three arguments.
double window_floor_ms(const std::string& self) {
    const auto t0 = Clock::now();
    const pid_t pid = spawn({ self, "--window-floor", "1" });
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    return ms_since(t0);
}

// The visible thumbnails' face0 files, decoded at full size one after another.
double decode_floor_ms(const std::vector<fs::path>& files) {
    // All files are read before the clock starts, which keeps disk time out of the floor. An
    // unreadable file becomes an empty buffer, whose header then fails to parse and is skipped.
    std::vector<std::string> bytes;
    for (const fs::path& f : files) bytes.push_back(engine::read_file(f).value_or(""));
    tjhandle tj = tjInitDecompress();
    std::vector<unsigned char> pixels;
    const auto t0 = Clock::now();
    for (const std::string& b : bytes) {
        int w = 0, h = 0, sub = 0, colour = 0;
        const auto* data = reinterpret_cast<const unsigned char*>(b.data());
        if (tjDecompressHeader3(tj, data, static_cast<unsigned long>(b.size()), &w, &h, &sub, &colour) != 0) continue;
        // Four bytes per RGBA pixel: a 2048 x 2048 face needs 16,777,216. The buffer is shared by
        // all files, so later faces of the same size allocate nothing.
        pixels.resize(static_cast<std::size_t>(w) * h * 4);
        tjDecompress2(tj, data, static_cast<unsigned long>(b.size()), pixels.data(), w, 0, h, TJPF_RGBA, 0);
    }
    const double ms = ms_since(t0);
    tjDestroy(tj);
    return ms;
}

// ---- The data folder ---------------------------------------------------------------------------

// One generated project, linked into `projects` sample folders and listed in the samples file.
bool make_data(const fs::path& data, const fs::path& make_panorama, const Args& a) {
    // The seed sits beside the data folder, not in it, so the browser is not given it as data.
    // Sharing a parent also suits the hard links below, which cannot cross filesystems.
    const fs::path seed = data.parent_path() / "seed";
    const pid_t pid = spawn({ make_panorama.string(), "project", "--out", seed.string(), "--views", std::to_string(a.views),
                              "--size", std::to_string(a.size), "--grain", "12" });
    int status = 0;
    // A non-zero status covers both an error exit and death by a signal.
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || status != 0) return false;
    app::MetaDataManager store(data.string());
    store.init_app_meta_data(app::file_type::application_sample);
    for (int p = 1; p <= a.projects; ++p) {
        const std::string id = std::to_string(p);
        const fs::path project = data / "samples" / ("project_" + id);
        for (const auto& entry : fs::recursive_directory_iterator(seed)) {
            // Re-roots the entry under the project: seed/VIEW_1/face0.jpg becomes
            // data/samples/project_7/VIEW_1/face0.jpg for p = 7.
            const fs::path target = project / fs::relative(entry.path(), seed);
            if (entry.is_directory()) fs::create_directories(target);
            else {
                // A file at the top of the seed can be listed before any directory, when the
                // project folder does not exist yet.
                fs::create_directories(target.parent_path());
                // Links share the seed's bytes, so 50 projects take the disk space of one set of
                // faces.
                fs::create_hard_link(entry.path(), target);
            }
        }
        app::MetaDataNode node;
        node.set_project_id(id);
        node.set_project_name("Project " + id);
        node.set_view_count(a.views);
        store.append_new_meta_data(node, app::file_type::application_sample);
    }
    return engine::write_file_atomic(data / "preferences.toml", std::string("isFirstTime = 1\nLanguage = \"English\"\nMenuState = 0\n"))
        .has_value();
}

// ---- The browser as a user starts it -----------------------------------------------------------

struct Start {
    // Stays negative when the browser never reports; main then ends the run.
    double ms { -1.0 };
    int pictures { 0 };
};

Start browser_start(const fs::path& app, const fs::path& data, const fs::path& log) {
    std::error_code ec;
    // A log left from the previous round already holds the awaited line and would end the wait at
    // once with a far too short time.
    fs::remove(log, ec);
    const auto t0 = Clock::now();
    const pid_t pid = spawn({ app.string(), "--data-dir", data.string(), "--log", log.string(), "--seconds", "30" });
    Start start;
    while (ms_since(t0) < 30000 && pid > 0) {
        // The log is reopened and read from the start on each pass. Until the browser has created
        // it, the stream fails to open and the inner loop simply reads nothing.
        std::ifstream in(log);
        std::string line;
        bool found = false;
        while (std::getline(in, line))
            if (line.rfind("Browser shown: ", 0) == 0) {
                start.ms = ms_since(t0);
                // 15 is the length of "Browser shown: ", so atoi starts at the number and stops at
                // the first character that is not a digit.
                start.pictures = std::atoi(line.c_str() + 15);
                found = true;
            }
        if (found) break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (pid > 0) {
        // Runs after a report and after a timeout alike. Waiting for the exit keeps this browser
        // from overlapping the next measurement.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return start;
}

// ---- Idle frames in one window -----------------------------------------------------------------

double idle_frames_ms(engine::Engine& engine, int frames) {
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        // A 60 Hz frame lasts about 16.7 ms, so after 20 ms no pacing wait should remain inside
        // the timed call. The sleep itself is not timed.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the renderer's 60 Hz pacing
        const auto t0 = Clock::now();
        engine.run_frame();
        times.push_back(ms_since(t0));
    }
    return median(times);
}

struct Idle {
    double browser_ms { 0 };
    double empty_ms { 0 };
};

Idle idle_frames(const fs::path& data, int frames) {
    engine::EngineOptions options;
    options.data_dir = data;
    engine::Engine engine(std::move(options));
    engine::gfx::RendererOptions render_options;
    auto renderer = engine::gfx::attach_renderer(engine, render_options);
    if (!renderer) return {};
    engine::ui::attach_input_and_ui(engine);
    engine.service<engine::ui::Fonts>()->set_atlas_listener([r = *renderer] { r->rebuild_fonts(); });
    app::register_scenes(engine.scenes());
    // The baseline keeps a camera, a canvas and one full-size white image, so subtracting it
    // leaves what the browser's own content costs.
    engine.scenes().register_scene("Empty", [](engine::Scene& s) {
        s.create("Main Camera");
        engine::GameObject& canvas = s.create("Canvas");
        canvas.add_component<engine::ui::RectTransform>().stretch_to_parent();
        canvas.add_component<engine::ui::Canvas>();
        engine::GameObject& background = s.create("Background", &canvas);
        background.add_component<engine::ui::RectTransform>().stretch_to_parent();
        background.add_component<engine::ui::Image>(engine::ui::kWhite);
    });
    engine.scenes().load("MainGUI");
    const auto t0 = Clock::now();
    for (;;) {
        engine.run_frame();
        engine::Scene* scene = engine.scenes().active();
        app::MainGUI* gui = scene ? scene->find_component<app::MainGUI>() : nullptr;
        // Frames run until the browser has its pictures and reports itself ready, or 30 seconds
        // have passed. Scene and component are looked up anew after every frame, since either can
        // be absent.
        if ((gui && gui->pictures_shown() && gui->is_update_available()) || ms_since(t0) > 30000) break;
    }
    Idle idle;
    idle.browser_ms = idle_frames_ms(engine, frames);
    engine.scenes().load("Empty");
    // Five untimed frames keep the work of switching scenes out of the baseline's median.
    for (int i = 0; i < 5; ++i) engine.run_frame();
    idle.empty_ms = idle_frames_ms(engine, frames);
    return idle;
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before everything else: the child must open its window and leave without parsing
    // options or building data.
    if (argc == 3 && std::string(argv[1]) == "--window-floor") return window_floor_child();
    const Args args = parse(argc, argv);
    // /proc/self/exe is a link to the running binary on Linux; resolving it gives the absolute
    // path that spawn needs.
    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path root = engine::testing::make_temp_dir("ombrelux-browser-start");
    const fs::path data = root / "data";
    if (!make_data(data, OMBRELUX_MAKE_PANORAMA, args)) {
        std::fprintf(stderr, "could not make the data folder\n");
        return 1;
    }
    std::printf("%d projects of %d views, %d px faces\n", args.projects, args.views, args.size);

    std::vector<double> window, decode, start;
    int pictures = 0;
    for (int r = 0; r < args.repeat; ++r) {
        window.push_back(window_floor_ms(self));
        const Start s = browser_start(OMBRELUX_APP_BINARY, data, root / "app.log");
        if (s.ms < 0) {
            std::fprintf(stderr, "the browser did not report its pictures\n");
            return 1;
        }
        start.push_back(s.ms);
        pictures = s.pictures;
        // The logged count selects projects 1 to `pictures`. All projects link to the same seed,
        // so any set of that size costs the same to decode.
        std::vector<fs::path> faces;
        for (int p = 1; p <= pictures; ++p)
            faces.push_back(data / "samples" / ("project_" + std::to_string(p)) / "VIEW_1" / "face0.jpg");
        decode.push_back(decode_floor_ms(faces));
    }
    const double window_ms = median(window), decode_ms = median(decode), start_ms = median(start);
    std::printf("window floor (open, one frame, exit):       %8.1f ms\n", window_ms);
    std::printf("decode floor (%d face0 files, full size):    %8.1f ms\n", pictures, decode_ms);
    std::printf("browser to first frame with its pictures:   %8.1f ms\n", start_ms);
    // With a 200 ms window and a 400 ms decode the budget is 300 + 100 = 400 ms, and a 320 ms
    // start gives a ratio of 0.8.
    const double budget = 1.5 * window_ms + 0.25 * decode_ms;
    const double ratio = start_ms / budget;
    std::printf("target 1.5 x window + 0.25 x decode = %.1f ms: ratio %.3f (<= 1)\n", budget, ratio);

    const Idle idle = idle_frames(data, args.frames);
    const double idle_frame_ms = idle.browser_ms - idle.empty_ms;
    std::printf("idle frame: browser %.3f ms, empty screen %.3f ms, difference %.3f ms (<= 2)\n", idle.browser_ms,
                idle.empty_ms, idle_frame_ms);
    std::error_code ec;
    // The error code overload does not throw on a failed removal, so the summary line is still
    // printed.
    fs::remove_all(root, ec);
    std::printf("BENCH browser_start ratio=%.3f window_ms=%.1f decode_ms=%.1f idle_frame_ms=%.3f start_ms=%.1f pictures=%d\n",
                ratio, window_ms, decode_ms, idle_frame_ms, start_ms, pictures);
    return 0;
}
