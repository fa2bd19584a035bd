#pragma once
// Starts the engine for the parsed command line and runs the app (or one of its commands).

#include "app/cli/Options.h"

#include <filesystem>

namespace app {

// The persistent data folder: --data-dir, else $XDG_DATA_HOME/ombrelux, else ~/.local/share/ombrelux.
std::filesystem::path default_data_dir(const AppOptions& options);

// Runs the app; returns the process exit status.
int run_app(const AppOptions& options);

} // namespace app
