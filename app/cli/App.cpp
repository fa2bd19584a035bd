#include "app/cli/App.h"

#include "app/cli/Commands.h"
#include "app/cli/ScriptRunner.h"
#include "app/cli/VrState.h"
#include "app/config/DisplaySettings.h"
#include "app/legacy_browser/LegacyBrowserScene.h"
#include "app/shell/SceneNames.h"
#include "app/net/ServerAccess.h"
#include "app/scenes/Scenes.h"
#include "app/shell/SceneNames.h"
#include "app/viewer/makeSkyBox.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/RendererSetup.h"
#include "engine/gfx/WindowLibrary.h"
#include "engine/core/Engine.h"
#include "engine/gui/GuiSystem.h"
#include "engine/ui/Fonts.h"
#include "engine/ui/UiServices.h"
#include "engine/vr/VrLayer.h"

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

// --project: the viewer opens this folder, given relative to the data folder (or absolute).
void open_project_in_viewer(const fs::path& project, const fs::path& data_dir) {
    const fs::path relative = project.is_absolute() ? project.lexically_relative(data_dir) : project;
    makeSkyBox::set_sky_box_folder(relative.string());
    makeSkyBox::set_is_slide_show(false);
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

    // A window will open: its libraries load beside the engine's and the configuration's start.
    if (!options.headless && options.command.empty()) engine::gfx::start_loading_window_library();

    engine::EngineOptions engine_options;
    engine_options.headless = options.headless || !options.command.empty();  // commands open no window
    engine_options.data_dir = default_data_dir(options);
    engine::Engine engine(std::move(engine_options));
    if (!engine.data_dir_problem().empty()) {
        std::cerr << "ombrelux: data folder: " << engine.data_dir_problem() << "\n";
        return 1;
    }
    if (options.log_file && !engine.log().open_file(options.log_file->string())) {
        std::cerr << "cannot open log file " << options.log_file->string() << "\n";
        return 2;
    }

    // Configuration and HTTP before any screen: a bad file stops here, before a screen opens.
    if (auto access = setup_server_access(engine, options.config_files, options.deployment); !access) {
        std::cerr << "ombrelux: " << access.error().message << "\n";
        return 2;
    }
    if (is_headless_command(options)) return run_command(engine, options);

    const AppConfig& config = *engine.service<AppConfig>();
    engine::gfx::RendererOptions render_options;
    render_options.headless = options.headless;
    render_options.images = to_image_settings(config.viewer);
    // The fonts are read and their atlas built on a thread of their own while the window opens.
    if (!options.headless) engine.set_service<engine::ui::Fonts>(std::make_shared<engine::ui::Fonts>(engine));
    if (options.project) {
        // The first view's faces are read and decoded on the image workers while the window,
        // the GL context and the fonts come up; the viewer takes them when it starts.
        open_project_in_viewer(*options.project, engine.data_dir());
        if (options.scene == scene_names::RenderVR)
            engine::gfx::attach_image_workers(engine, render_options).preload(makeSkyBox::first_view_faces(engine.data_dir()));
    }
    auto renderer = engine::gfx::attach_renderer(engine, render_options);
    if (!renderer) {
        std::cerr << "cannot open the window: " << renderer.error().message << " (--headless runs without one)\n";
        return 1;
    }
    engine::vr::VrLayer::of(engine).set_settings(to_vr_settings(config.vr));
    engine::ui::attach_input_and_ui(engine);
    engine::gui::attach_gui(engine);
    engine.service<engine::ui::Fonts>()->set_atlas_listener([r = *renderer] { r->rebuild_fonts(); });

    register_scenes(engine.scenes());
    if (options.legacy_browser || config.browser.style == BrowserStyle::legacy)
        engine.scenes().register_scene(scene_names::MainGUI, build_legacy_browser_scene);
    if (!engine.scenes().has_scene(options.scene)) {
        std::cerr << "unknown scene " << options.scene << "\n";
        return 2;
    }
    engine.scenes().load(options.scene);
    std::optional<ScriptRunner> runner;
    if (options.script) {
        ScriptHooks hooks;
        hooks.screenshot = [r = *renderer](const fs::path& file) { r->request_screenshot(file); };
        hooks.dump.vr_state = [&engine] { return vr_state_json(engine); };
        runner.emplace(engine, std::move(script), std::move(hooks));
        runner->start();
    }

    engine::RunLimits limits;
    limits.frames = options.frames;
    limits.seconds = options.seconds;
    const int status = engine.run(limits);
    if (options.screenshot) {
        (*renderer)->request_screenshot(*options.screenshot);
        (*renderer)->render_frame();
    }
    return status;
}

} // namespace app
