// How fast the viewer shows its first frame, how much memory it takes and how quickly it quits,
// against floors measured side by side in the same run:
//   (a) a minimal SDL2 + GL program that opens the same window, compiles the same programs and
//       swaps one frame (process start to that swap)
//   (b) decoding the six faces of the view on the same number of image workers
//   (c) uploading them
// The app runs as the user would start it on a project, with a preloaded tracer that timestamps
// swaps, texture uploads and the screenshot's write; its first skybox frame is the first swap after
// the sixth face-sized upload. Peak RSS comes from the kernel (the program's VmHWM, which the
// tracer reads as the program ends: wait4's figure would include the benchmark's own memory at
// the spawn), for a project of 2048 faces and one of 8-pixel faces.
//   viewer_start_bench [--size 2048] [--runs 5] [--grain 12] [--verbose]   (--verbose: each run's events)

#include "PanoramaWriter.h"
#include "engine/core/testing.h"
#include "engine/gfx/ImageWorkers.h"
#include "engine/platform/Files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

long long now_ns() {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

struct Args {
    int size { 2048 };
    int runs { 5 };
    int grain { 12 };
    bool verbose { false };
};

Args parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--size") a.size = std::atoi(argv[i + 1]);
        else if (k == "--runs") a.runs = std::max(1, std::atoi(argv[i + 1]));
        else if (k == "--grain") a.grain = std::atoi(argv[i + 1]);
    }
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--verbose") a.verbose = true;
    return a;
}

struct Event {
    std::string kind;
    int width { 0 }, height { 0 };
    long long at { 0 };
};

struct Run {
    long long started { 0 }, ended { 0 };
    int status { -1 };
    long max_rss_kib { 0 };    // the program's own peak, as the tracer read it at its end
    long spawn_rss_kib { 0 };  // wait4's, which counts the bench's own memory at the spawn too
    std::vector<Event> events;
    std::string out;
};

// Starts argv with the tracer preloaded, waits for it, and reads back what the tracer wrote.
Run run_traced(const std::vector<std::string>& argv, const fs::path& trace_file, const fs::path& out_file) {
    fs::remove(trace_file);
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
    env_strings.push_back("LD_PRELOAD=" OMBRELUX_START_TRACE_LIB);
    env_strings.push_back("OMBRELUX_START_TRACE=" + trace_file.string());
    std::vector<char*> envp, args;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& s : argv_copy) args.push_back(s.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    pid_t pid = 0;
    run.started = now_ns();
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.ended = now_ns();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.spawn_rss_kib = usage.ru_maxrss;
    std::ifstream trace(trace_file);
    for (std::string line; std::getline(trace, line);) {
        std::istringstream in(line);
        Event e;
        in >> e.kind;
        if (e.kind == "upload") in >> e.width >> e.height;
        if (e.kind == "hwm") {
            in >> run.max_rss_kib;  // the program's own; wait4's includes the spawning process
            continue;
        }
        in >> e.at;
        run.events.push_back(e);
    }
    std::ifstream out(out_file);
    run.out.assign(std::istreambuf_iterator<char>(out), {});
    return run;
}

std::optional<long long> first_swap(const Run& run) {
    for (const Event& e : run.events)
        if (e.kind == "swap") return e.at;
    return std::nullopt;
}

// The first swap after the sixth upload of a face-sized texture.
std::optional<long long> first_skybox_swap(const Run& run, int face_size) {
    int uploads = 0;
    for (const Event& e : run.events) {
        if (e.kind == "upload" && e.width == face_size && e.height == face_size) ++uploads;
        if (e.kind == "swap" && uploads >= 6) return e.at;
    }
    return std::nullopt;
}

std::optional<long long> png_written(const Run& run) {
    for (const Event& e : run.events)
        if (e.kind == "png") return e.at;
    return std::nullopt;
}

double ms(long long ns) { return static_cast<double>(ns) / 1e6; }

// (b) the six faces read and decoded on a fresh set of image workers, as the app's first view is.
double decode_floor_ms(const fs::path& view) {
    engine::gfx::ImageWorkers workers;
    const long long t0 = now_ns();
    std::vector<std::string> files;
    for (int k = 0; k < 6; ++k) files.push_back(*engine::read_file(view / ("face" + std::to_string(k) + ".jpg")));
    auto decoded = workers.decode_all(files);
    const long long t1 = now_ns();
    for (auto& d : decoded)
        if (!d) {
            std::cerr << "viewer_start_bench: decode failed: " << d.error().message << "\n";
            std::exit(1);
        }
    return ms(t1 - t0);
}

bool write_project(const fs::path& project, int size, int grain) {
    for (int v = 1; v <= 3; ++v) {
        tools::PanoramaOptions options;
        options.size = size;
        options.seed = static_cast<std::uint32_t>(v);
        options.grain = grain;
        if (auto w = tools::write_view(project, std::to_string(v), options); !w) {
            std::cerr << "viewer_start_bench: " << w.error().message << "\n";
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const Args args = parse(argc, argv);
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const fs::path data = engine::testing::make_temp_dir("ombrelux-viewer-start");
    std::cout << "preparing a project of three views of six " << args.size << "x" << args.size
              << " JPEG faces and one of 8-pixel faces\n";
    if (!write_project(data / "samples" / "project_1", args.size, args.grain) ||
        !write_project(data / "samples" / "project_2", 8, 0))
        return 1;
    // The app opens its projects in view-folder order; the first is VIEW_1.
    const fs::path first_view = data / "samples" / "project_1" / "VIEW_1";
    const fs::path trace = data / "trace.txt", out = data / "out.txt", shot = data / "shot.png";
    const std::string window = "960x540";

    std::vector<double> window_floor, upload_floor, decode_floor;
    long floor_rss_kib = 0;
    for (int r = 0; r < args.runs; ++r) {
        Run floor = run_traced({ OMBRELUX_START_FLOOR, "--size", window, "--faces", first_view.string() }, trace, out);
        const auto swap = first_swap(floor);
        const auto upload = floor.out.find("upload_ms=");
        if (floor.status != 0 || !swap || upload == std::string::npos) {
            std::cerr << "viewer_start_bench: the window floor failed (status " << floor.status << ")\n";
            return 1;
        }
        window_floor.push_back(ms(*swap - floor.started));
        floor_rss_kib = std::max(floor_rss_kib, floor.max_rss_kib);
        upload_floor.push_back(std::atof(floor.out.c_str() + upload + 10));
        decode_floor.push_back(decode_floor_ms(first_view));
    }
    const double a = median(window_floor), b = median(decode_floor), c = median(upload_floor);
    const double floor_ms = std::max(a, b) + c;
    std::printf("(a) window floor, start to first swap: %.1f ms\n", a);
    std::printf("(b) six faces read and decoded on the image workers: %.1f ms\n", b);
    std::printf("(c) six faces uploaded: %.1f ms\n", c);
    std::printf("floor max(a, b) + c: %.1f ms; the floor program's own peak RSS (window, GL driver, six faces): %.0f MB\n",
                floor_ms, floor_rss_kib / 1024.0);

    auto app_run = [&](const std::string& project) {
        fs::remove(shot);
        return run_traced({ OMBRELUX_APP_BINARY, "--data-dir", data.string(), "--scene", "RenderVR", "--project",
                            project, "--frames", "3", "--screenshot", shot.string() },
                          trace, out);
    };
    std::vector<double> first_frame, exit_after_shot;
    long rss_kib = 0, empty_rss_kib = 0;
    for (int r = 0; r < args.runs; ++r) {
        Run app = app_run("samples/project_1");
        const auto shown = first_skybox_swap(app, args.size);
        const auto written = png_written(app);
        if (app.status != 0 || !shown || !written) {
            std::cerr << "viewer_start_bench: the app did not show the project (status " << app.status << ")\n"
                      << app.out << "\n";
            return 1;
        }
        first_frame.push_back(ms(*shown - app.started));
        if (args.verbose)
            for (const Event& e : app.events)
                std::printf("  %8.1f ms %s %dx%d\n", ms(e.at - app.started), e.kind.c_str(), e.width, e.height);
        exit_after_shot.push_back(ms(app.ended - *written));
        rss_kib = std::max(rss_kib, app.max_rss_kib);
        Run empty = app_run("samples/project_2");
        if (empty.status != 0) {
            std::cerr << "viewer_start_bench: the app did not show the 8-pixel project\n" << empty.out << "\n";
            return 1;
        }
        empty_rss_kib = std::max(empty_rss_kib, empty.max_rss_kib);
    }
    const double first = median(first_frame), exit_ms = median(exit_after_shot);
    const double ratio = first / floor_ms;
    std::printf("app, start to first skybox frame: %.1f ms (%.2fx the floor)\n", first, ratio);
    std::printf("peak RSS: %.0f MB with %d faces, %.0f MB with 8-pixel faces\n", rss_kib / 1024.0, args.size,
                empty_rss_kib / 1024.0);
    std::printf("exit after the screenshot is written: %.1f ms\n", exit_ms);
    std::printf("targets: ratio <= 1.2, RSS <= 300 MB (2048 faces) and <= 80 MB (8-pixel), exit <= 250 ms\n");
    std::error_code ec;
    if (!std::getenv("OMBRELUX_KEEP_BENCH_DATA")) fs::remove_all(data, ec);
    else std::printf("data kept in %s\n", data.c_str());
    std::printf("BENCH viewer_start ratio=%.3f first_frame_ms=%.1f floor_ms=%.1f rss_mb=%.0f empty_rss_mb=%.0f "
                "exit_ms=%.1f window_ms=%.1f decode_ms=%.1f upload_ms=%.1f floor_rss_mb=%.0f\n",
                ratio, first, floor_ms, rss_kib / 1024.0, empty_rss_kib / 1024.0, exit_ms, a, b, c, floor_rss_kib / 1024.0);
    return 0;
}
