#pragma once
// The command line of ombrelux-server:
//   ombrelux-server [--listen ADDR:PORT] [--data-dir DIR] [--secrets FILE] [--cert FILE --key FILE]
//                   [--seed-demo] [--make-panorama PATH] [--session-idle-minutes N] [--verbose]
//                   [--request-deadline-seconds N] [--connections-per-address N] [--record-fields FILE]
//   ombrelux-server admin [--data-dir DIR] [--make-panorama PATH] COMMAND [ARGS...]
//   (the two admin options may also follow the command)
#include "Failure.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct CommandLine {
    enum class Mode { serve, admin, help };

    Mode mode { Mode::serve };
    std::string host { "127.0.0.1" };
    int port { 8443 };
    std::filesystem::path data_dir;
    std::optional<std::filesystem::path> secrets;
    std::optional<std::filesystem::path> certificate;
    std::optional<std::filesystem::path> private_key;
    std::filesystem::path make_panorama;
    bool seed_demo { false };
    std::optional<int> session_idle_minutes;
    std::optional<int> request_deadline_seconds;
    std::optional<int> connections_per_address;
    // Appends the path and field names (never the values) of every form post to this file.
    std::optional<std::filesystem::path> record_fields;
    std::vector<std::string> admin_arguments;  // the command and its arguments

    [[nodiscard]] static std::expected<CommandLine, Failure> parse(const std::vector<std::string>& arguments);
    // $XDG_DATA_HOME/ombrelux-server, else ~/.local/share/ombrelux-server.
    [[nodiscard]] static std::filesystem::path default_data_dir();
    [[nodiscard]] static const char* usage();
};
