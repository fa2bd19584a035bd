#pragma once
// The start-up of server access, called once by run_app before the first scene loads: loads
// the configuration and attaches it as the AppConfig service, then attaches the HTTP client
// with the configured CAs. A bad configuration is returned, with nothing attached.

#include "app/config/ConfigLoader.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace app {

// deployment: the --deployment option ("local", "test", "chinese", "production"), which wins
// over the files' `deployment`.
std::expected<void, ConfigError> setup_server_access(engine::Engine& engine,
                                                     const std::vector<std::filesystem::path>& config_files,
                                                     const std::optional<std::string>& deployment);

} // namespace app
