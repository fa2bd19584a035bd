#include "app/cli/App.h"

#include "app/cli/ScriptRunner.h"
#include "app/scenes/Scenes.h"
#include "engine/core/Engine.h"
#include "engine/ui/UiServices.h"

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
    // A script is checked whole before anything starts: a bad line stops here with status 2.
    std::vector<ScriptCommand> script;
    if (options.script) {
        auto parsed = load_script(*options.script);
        if (!parsed) {
            std::cerr << "ombrelux: script " << options.script->string() << ": " << parsed.error().message << "\n";
            return 2;
        }
        script = std::move(*parsed);
    }

    engine::EngineOptions engine_options;
    engine_options.headless = options.headless;
    engine_options.data_dir = default_data_dir(options);
    engine::Engine engine(std::move(engine_options));
    if (options.log_file && !engine.log().open_file(options.log_file->string())) {
        std::cerr << "cannot open log file " << options.log_file->string() << "\n";
        return 2;
    }
    engine::ui::attach_input_and_ui(engine);

    register_scenes(engine.scenes());
    if (!engine.scenes().has_scene(options.scene)) {
        std::cerr << "unknown scene " << options.scene << "\n";
        return 2;
    }
    engine.scenes().load(options.scene);
    std::optional<ScriptRunner> runner;
    if (options.script) {
        runner.emplace(engine, std::move(script), ScriptHooks {});
        runner->start();
    }

    engine::RunLimits limits;
    limits.frames = options.frames;
    limits.seconds = options.seconds;
    return engine.run(limits);
}

} // namespace app
