/*
 * Builds the engine's subsystems and drives them one frame at a time. Constructing an Engine makes
 * it the current one, and destroying it puts back the one before. Each frame reads the clock once,
 * then runs input hooks, the active scene's starts and updates, tasks, late hooks and drawing.
 * Destruction and scene changes wait until after drawing, so objects stay allocated while the
 * frame's earlier steps still point at them. The run loop repeats this until quit or a limit,
 * idling between frames when headless.
 */
#include "engine/core/Engine.h"

#include "engine/platform/Files.h"

#include <algorithm>
#include <cassert>
#include <thread>
#include <unistd.h>

#ifndef OMBRELUX_SOURCE_RESOURCES
#define OMBRELUX_SOURCE_RESOURCES ""
#endif
#ifndef OMBRELUX_INSTALL_RESOURCES
#define OMBRELUX_INSTALL_RESOURCES ""
#endif

namespace engine {

namespace fs = std::filesystem;

namespace {
Engine* g_current = nullptr;  // the one global: set while an Engine lives

// On an error the path is empty, and find_resources then leaves out both candidates beside the
// binary.
fs::path executable_dir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

fs::path find_resources() {
    std::vector<fs::path> candidates;
    if (fs::path dir = executable_dir(); !dir.empty()) {
        candidates.push_back(dir / "resources");
        candidates.push_back(dir / ".." / "share" / "ombrelux" / "resources");
    }
    candidates.emplace_back(OMBRELUX_SOURCE_RESOURCES);
    candidates.emplace_back(OMBRELUX_INSTALL_RESOURCES);
    for (const fs::path& c : candidates) {
        std::error_code ec;
        // The first existing directory wins, so a folder beside the binary takes precedence over
        // the compiled-in ones. The canonical form also removes the ".." of the share candidate.
        if (!c.empty() && fs::is_directory(c, ec)) return fs::weakly_canonical(c, ec);
    }
    return {};
}
} // namespace

Engine::Engine(EngineOptions options)
    : m_clock(options.clock ? std::move(options.clock) : std::make_unique<SystemClock>()),
      m_headless(options.headless),
      m_data_dir(std::move(options.data_dir)),
      m_resources_dir(options.resources_dir.empty() ? find_resources() : std::move(options.resources_dir)),
      m_shell(std::make_unique<Shell>()) {
    m_previous_current = g_current;
    // Must come before the data folder is prepared: log_line finds its log through g_current, and
    // the console setting below has to be in force by then too.
    g_current = this;
    m_log.set_console(options.console_log);
    if (!m_data_dir.empty()) {
        auto made = make_private_folder(m_data_dir);
        // A failure does not stop construction. The reason is kept for data_dir_problem() and the
        // preferences file is not opened.
        if (!made) {
            m_data_dir_problem = made.error().message;
        } else {
            if (made->shared_write)
                log_line("Data folder " + m_data_dir.string() + " can be written by other users; its mode is left as it is");
            m_prefs.open(m_data_dir / "preferences.toml");
        }
    }
}

Engine::~Engine() {
    // Scenes go first, while tasks, services and Engine::current() still work for on_disable and
    // on_destroy. The previous engine returns last, so nested engines must be destroyed in reverse
    // order of creation.
    m_scenes.unload();
    m_tasks.cancel_all();
    m_services.clear();
    g_current = m_previous_current;
}

Engine& Engine::current() {
    assert(g_current && "no Engine exists");
    return *g_current;
}

Engine* Engine::current_or_null() { return g_current; }

fs::path Engine::resource_path(std::string_view name) const {
    if (m_resources_dir.empty()) return {};
    fs::path path = m_resources_dir / fs::path(name);
    std::error_code ec;
    return fs::exists(path, ec) ? path : fs::path();
}

void Engine::add_frame_hook(FramePhase phase, std::function<void()> hook) {
    m_hooks.emplace_back(phase, std::move(hook));
}

void Engine::add_event_handler(std::function<void(const SDL_Event&)> handler) {
    m_event_handlers.push_back(std::move(handler));
}

void Engine::dispatch_event(const SDL_Event& event) {
    for (auto& handler : m_event_handlers) handler(event);
}

// Hooks of one phase run in the order they were added.
void Engine::run_hooks(FramePhase phase) {
    for (std::size_t i = 0; i < m_hooks.size(); ++i)
        if (m_hooks[i].first == phase) m_hooks[i].second();
}

void Engine::add_gui_pass_listener(std::function<void()> before, std::function<void()> after) {
    m_gui_pass_listeners.emplace_back(std::move(before), std::move(after));
}

void Engine::run_gui_pass() {
    for (auto& [before, after] : m_gui_pass_listeners)
        if (before) before();
    if (Scene* scene = m_scenes.active()) scene->run_gui();
    for (const auto& overlay : m_gui_overlays) overlay();
    // The after calls run in reverse, so listeners nest: with A then B added, the order is A
    // before, B before, scene, overlays, B after, A after.
    for (auto it = m_gui_pass_listeners.rbegin(); it != m_gui_pass_listeners.rend(); ++it)
        if (it->second) it->second();
}

void Engine::run_frame() {
    const double now = m_clock->now();
    // A negative last start marks the first frame, whose delta is 0. With clock readings 10.0 and
    // 10.5 the deltas are 0 and 0.5.
    m_delta = m_last_frame_start < 0.0 ? 0.0 : now - m_last_frame_start;
    m_last_frame_start = now;
    m_time = now;
    ++m_frame;
    m_tasks.set_frame_time(m_frame, m_time);

    run_hooks(FramePhase::Input);
    if (Scene* scene = m_scenes.active()) {
        // Starts precede updates, so a component started here also gets its first update in this
        // frame.
        scene->run_starts();
        scene->run_updates();
    }
    m_tasks.tick(m_frame, m_time);
    run_hooks(FramePhase::AfterUpdate);
    const bool has_renderer = std::any_of(m_hooks.begin(), m_hooks.end(),
                                          [](const auto& h) { return h.first == FramePhase::Render; });
    // The Render hook is expected to call run_gui_pass itself. With no such hook the pass runs
    // directly, so on_gui is still delivered without a renderer.
    if (has_renderer) run_hooks(FramePhase::Render);
    else run_gui_pass();
    // The old scene finishes its queued destruction before a pending load replaces it, and
    // EndOfFrame hooks then see the new scene.
    if (Scene* scene = m_scenes.active()) scene->flush_destroyed();
    m_scenes.apply_pending();
    run_hooks(FramePhase::EndOfFrame);
}

void Engine::idle_until_next_event() {
    if (!m_headless || !m_clock->is_real() || m_tasks.has_work_next_frame()) return;
    constexpr double longest = 1.0 / 60.0;
    double wait = longest;
    // A timer due in 0.005 s gives a wait of 0.005, one due in 2 s is cut to 1/60, and an overdue
    // one gives 0 and returns at once.
    if (auto timer = m_tasks.next_timer()) wait = std::clamp(*timer - m_clock->now(), 0.0, longest);
    if (wait <= 0.0) return;
    if (m_idle_wait) {
        m_idle_wait(wait);
        return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

int Engine::run(RunLimits limits) {
    // A scene requested before run() is built here, so the first frame already has it.
    m_scenes.apply_pending();
    const double start = m_clock->now();
    std::uint64_t frames = 0;
    while (!m_quit) {
        if (limits.frames && frames >= *limits.frames) break;
        // Limits are tested between frames, so a long frame can overrun the seconds limit. A frame
        // limit of 0 runs none.
        if (limits.seconds && m_clock->now() - start >= *limits.seconds) break;
        run_frame();
        ++frames;
        if (!m_quit) idle_until_next_event();
    }
    return m_exit_status;
}

} // namespace engine
