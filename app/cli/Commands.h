#pragma once
// The headless commands: login, logout, sync, get-code, delete, list. Each runs on the engine
// run_app made (configuration and HTTP attached, no window), in a scene of its own, and gives
// the process exit status: 0 done, 1 failed (a line on stderr says what), 2 bad usage.

#include "app/cli/Options.h"

namespace engine {
class Engine;
}

namespace app {

// True for the commands that run here rather than opening the app.
bool is_headless_command(const AppOptions& options);

// Checks the command's arguments (status 2 and a line on stderr when they are wrong), then runs it.
int run_command(engine::Engine& engine, const AppOptions& options);

} // namespace app
