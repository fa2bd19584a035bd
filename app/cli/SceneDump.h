#pragma once
// The active scene as JSON, for tests and debugging: every object (active or not) with its UI
// parts, then the stored preferences, the screen and the VR state. README describes the schema.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace engine {
class Engine;
}

namespace app {

struct DumpSources {
    // The VR state as a JSON value; absent (or returning nothing) writes null.
    std::function<std::optional<std::string>()> vr_state;
};

std::string scene_dump_json(engine::Engine& engine, const DumpSources& sources = {});

struct DumpError {
    std::string message;
};
std::expected<void, DumpError> write_scene_dump(engine::Engine& engine, const std::filesystem::path& file,
                                                const DumpSources& sources = {});

} // namespace app
