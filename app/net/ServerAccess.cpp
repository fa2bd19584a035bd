/*
 * Loads the configuration, applies the command-line deployment over it, and attaches the settings
 * and the HTTP client to the engine. Both error returns come before the first service is set.
 */
#include "app/net/ServerAccess.h"

#include "engine/core/Engine.h"
#include "engine/http/HttpClient.h"

#include <memory>

namespace app {

std::expected<void, ConfigError> setup_server_access(engine::Engine& engine,
                                                     const std::vector<std::filesystem::path>& config_files,
                                                     const std::optional<std::string>& deployment) {
    const auto sources = standard_config_sources(engine.resources_dir(), config_files);
    auto loaded = load_config(sources);
    if (!loaded) return std::unexpected(loaded.error());
    for (const std::string& warning : loaded->warnings) engine::log_line(warning);
    AppConfig config = std::move(loaded->config);
    if (deployment) {
        auto type = server_type_from_name(*deployment);
        // An unknown name stops the start-up instead of falling back to the deployment from the
        // files.
        if (!type) return std::unexpected(ConfigError { "--deployment " + *deployment + ": must be local, test, chinese or production" });
        config.deployment = type;
    }
    engine::HttpSettings http;
    // Has to be copied before config is moved into the service on the next line.
    http.ca_file = config.tls.ca_file;
    engine.set_service<AppConfig>(std::make_shared<AppConfig>(std::move(config)));
    engine::attach_http(engine, std::move(http));
    return {};
}

} // namespace app
