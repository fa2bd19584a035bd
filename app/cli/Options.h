#pragma once
// The app's command line: `ombrelux [COMMAND] [OPTIONS] [ARGS]`, options before or after the
// command. Parsing touches nothing on disk, so bad usage writes nothing to the data folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct AppOptions {
    std::string command;                  // empty: open the app; otherwise a subcommand
    std::vector<std::string> arguments;   // positional arguments of the command
    std::optional<std::filesystem::path> data_dir;
    std::vector<std::filesystem::path> config_files;
    std::optional<std::filesystem::path> log_file;
    bool headless { false };
    std::optional<std::uint64_t> frames;
    std::optional<double> seconds;
    std::string scene { "MainGUI" };
    bool legacy_browser { false };               // "MainGUI" is the older immediate-mode screen
    std::optional<std::string> project;          // open the viewer on this project folder
    std::optional<std::filesystem::path> screenshot;
    std::optional<std::filesystem::path> script;
    std::optional<std::string> deployment;
    std::optional<std::string> user;
    bool password_stdin { false };
    bool show_help { false };
    bool show_version { false };
};

struct UsageError {
    std::string message;  // one line naming the option
};

std::expected<AppOptions, UsageError> parse_options(const std::vector<std::string>& args);
std::string usage_text();

// The commands the binary knows (besides opening the app).
const std::vector<std::string>& known_commands();

} // namespace app
