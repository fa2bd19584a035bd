#pragma once
// Loads the app's configuration from its TOML files, later files overriding single keys:
// resources/config.toml, resources/secrets.toml, $XDG_CONFIG_HOME/ombrelux/config.toml (else
// ~/.config/ombrelux/config.toml), then every --config FILE. Pure: reads files, writes nothing.
//
// Index: ConfigSource | ConfigError | standard_config_sources | load_config | validators

#include "app/config/AppConfig.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct ConfigSource {
    std::filesystem::path path;
    bool required { true };  // false: a missing file is skipped (the user's own file)
};

// One line naming the file, the line and the key: "FILE:LINE: key deployments.test: <problem>".
struct ConfigError {
    std::string message;
};

struct LoadedConfig {
    AppConfig config;
    std::vector<std::string> warnings;  // unknown keys, ignored
};

// The files in the order they are read. resources_dir may be empty (no default files then).
std::vector<ConfigSource> standard_config_sources(const std::filesystem::path& resources_dir,
                                                  std::span<const std::filesystem::path> extra_files);

// Reads the sources in order; then, when no file set tls.ca_file, the reference server's CA
// (reference_ca_file()) if it exists; then checks that every secret has a value.
std::expected<LoadedConfig, ConfigError> load_config(std::span<const ConfigSource> sources);

// The CA the reference server writes on first start: $XDG_DATA_HOME/ombrelux-server/ca.pem,
// else ~/.local/share/ombrelux-server/ca.pem.
std::filesystem::path reference_ca_file();

// The problem with a deployment base URL ("https://host[:port]"), or none when it is good.
std::optional<std::string> base_url_problem(std::string_view url);

} // namespace app
