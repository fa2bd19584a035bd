#pragma once
// Plays a parsed script against the running app: taps, drags, keys and typing through the
// engine's Input, waits on the engine clock, screenshots through the renderer, scene dumps,
// scene checks. When the script ends the app quits: status 0, or 1 when a step failed.

#include "app/cli/SceneDump.h"
#include "app/cli/Script.h"
#include "engine/core/Task.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace engine {
class Engine;
class Input;
} // namespace engine

namespace app {

struct ScriptHooks {
    // Asks for a PNG of the next frame; absent when no renderer runs.
    std::function<void(const std::filesystem::path&)> screenshot;
    DumpSources dump;
};

class ScriptRunner {
public:
    ScriptRunner(engine::Engine& engine, std::vector<ScriptCommand> commands, ScriptHooks hooks);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Starts playing from the next frame.
    void start();
    bool failed() const { return m_failed; }
    bool finished() const { return m_finished; }

private:
    engine::Task play();
    engine::Task tap_at(glm::vec2 top_left);
    engine::Task drag(ScriptCommand command);
    void fail(const ScriptCommand& command, const std::string& what);

    engine::Engine& m_engine;
    std::vector<ScriptCommand> m_commands;
    ScriptHooks m_hooks;
    bool m_failed { false };
    bool m_finished { false };
};

} // namespace app
