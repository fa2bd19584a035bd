#include "app/cli/App.h"

#include "app/scenes/Scenes.h"
#include "engine/core/Engine.h"

#include <cstdlib>
#include <iostream>

namespace app {

namespace fs = std::filesystem;

fs::path default_data_dir(const AppOptions& options) {
    if (options.data_dir) return fs::absolute(*options.data_dir);
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "ombrelux";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local" / "share" / "ombrelux";
    return fs::current_path() / "ombrelux-data";
}

int run_app(const AppOptions& options) {
    engine::EngineOptions engine_options;
    engine_options.headless = options.headless;
    engine_options.data_dir = default_data_dir(options);
    engine::Engine engine(std::move(engine_options));
    if (options.log_file && !engine.log().open_file(options.log_file->string())) {
        std::cerr << "cannot open log file " << options.log_file->string() << "\n";
        return 2;
    }

    register_scenes(engine.scenes());
    if (!engine.scenes().has_scene(options.scene)) {
        std::cerr << "unknown scene " << options.scene << "\n";
        return 2;
    }
    engine.scenes().load(options.scene);

    engine::RunLimits limits;
    limits.frames = options.frames;
    limits.seconds = options.seconds;
    return engine.run(limits);
}

} // namespace app
