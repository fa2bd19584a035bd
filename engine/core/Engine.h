#pragma once
// The engine: owns the log, the clock, the scenes, the tasks, the stored preferences, the
// platform shell and every subsystem attached by main. One Engine per process (or per test);
// Engine::current() reaches it for the class-level operations and parameterless constructors.
//
// Index: options | current() | subsystems | frame loop | hooks | services

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Task.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/Screen.h"
#include "engine/platform/Shell.h"

#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

union SDL_Event;

namespace engine {

struct EngineOptions {
    bool headless { true };
    std::filesystem::path data_dir;       // persistent data folder (created with mode 0700 when missing)
    std::filesystem::path resources_dir;  // empty: found next to the binary or in the source tree
    std::unique_ptr<Clock> clock;         // default: SystemClock
    bool console_log { true };
};

// Points in the frame where subsystems hook in, in the order they run.
enum class FramePhase {
    Input,        // events, touches, HTTP transfers: before any component runs
    AfterUpdate,  // after updates and tasks
    Render,       // draw the frame (the renderer calls run_gui_pass inside it)
    EndOfFrame,   // after destruction and scene loads
};

struct RunLimits {
    std::optional<std::uint64_t> frames;
    std::optional<double> seconds;
};

class Engine {
public:
    explicit Engine(EngineOptions options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this process; asserts that one exists.
    static Engine& current();
    static Engine* current_or_null();

    // ---- Subsystems ---------------------------------------------------------------------
    Log& log() { return m_log; }
    Clock& clock() { return *m_clock; }
    SceneManager& scenes() { return m_scenes; }
    TaskScheduler& tasks() { return m_tasks; }
    Preferences& prefs() { return m_prefs; }
    Screen& screen() { return m_screen; }
    Shell& shell() { return *m_shell; }
    void set_shell(std::unique_ptr<Shell> shell) { m_shell = std::move(shell); }
    const std::filesystem::path& data_dir() const { return m_data_dir; }
    // Why the data folder cannot be used (a file, a link to nothing, no write access); empty
    // when it can.
    const std::string& data_dir_problem() const { return m_data_dir_problem; }
    const std::filesystem::path& resources_dir() const { return m_resources_dir; }
    // A resource by relative name ("language.xml", "fonts/x.ttf"); empty when absent.
    std::filesystem::path resource_path(std::string_view name) const;
    bool headless() const { return m_headless; }

    // ---- Frame loop ---------------------------------------------------------------------
    // Time at the start of the current frame, the previous frame's length, frames run so far.
    double time() const { return m_time; }
    double delta_time() const { return m_delta; }
    std::uint64_t frame_count() const { return m_frame; }
    void run_frame();
    // Runs frames until quit() or a limit; returns the exit status given to quit (0 otherwise).
    int run(RunLimits limits = {});
    void quit(int status = 0) { m_quit = true; m_exit_status = status; }
    bool quitting() const { return m_quit; }
    // The immediate-mode GUI pass of the active scene; the renderer calls it inside a frame.
    void run_gui_pass();

    // ---- Hooks --------------------------------------------------------------------------
    void add_frame_hook(FramePhase phase, std::function<void()> hook);
    void add_event_handler(std::function<void(const SDL_Event&)> handler);
    // Run just before and just after every GUI pass, so that a GUI system can frame its calls.
    void add_gui_pass_listener(std::function<void()> before, std::function<void()> after);
    // Drawn after the active scene's immediate-mode GUI, over every screen (notices).
    void add_gui_overlay(std::function<void()> overlay) { m_gui_overlays.push_back(std::move(overlay)); }
    void dispatch_event(const SDL_Event& event);
    // How the headless loop idles: called with the longest time it may block.
    void set_idle_wait(std::function<void(double max_seconds)> wait) { m_idle_wait = std::move(wait); }

    // ---- Services attached by main (renderer, input, HTTP, ...), one per type ----------
    template <class T> void set_service(std::shared_ptr<T> service) {
        m_services[std::type_index(typeid(T))] = std::move(service);
    }
    template <class T> T* service() const {
        auto it = m_services.find(std::type_index(typeid(T)));
        if (it == m_services.end()) return nullptr;
        return std::any_cast<std::shared_ptr<T>>(it->second).get();
    }

private:
    void run_hooks(FramePhase phase);
    void idle_until_next_event();

    Log m_log;
    std::unique_ptr<Clock> m_clock;
    bool m_headless;
    std::filesystem::path m_data_dir;
    std::string m_data_dir_problem;
    std::filesystem::path m_resources_dir;
    Preferences m_prefs;
    Screen m_screen;
    std::unique_ptr<Shell> m_shell;
    TaskScheduler m_tasks;
    std::unordered_map<std::type_index, std::any> m_services;
    std::vector<std::pair<FramePhase, std::function<void()>>> m_hooks;
    std::vector<std::function<void(const SDL_Event&)>> m_event_handlers;
    std::vector<std::pair<std::function<void()>, std::function<void()>>> m_gui_pass_listeners;
    std::vector<std::function<void()>> m_gui_overlays;
    std::function<void(double)> m_idle_wait;
    SceneManager m_scenes { *this };  // last: scenes go before the subsystems they use
    double m_time { 0.0 };
    double m_delta { 0.0 };
    double m_last_frame_start { -1.0 };
    std::uint64_t m_frame { 0 };
    bool m_quit { false };
    int m_exit_status { 0 };
    Engine* m_previous_current { nullptr };
};

} // namespace engine
