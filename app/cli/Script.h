#pragma once
// The --script language: one command per line, read and checked whole before the first frame.
// Coordinates are window pixels from the top-left (as in a screenshot); waits use the engine
// clock. Blank lines and lines starting with '#' are skipped.
//
//   wait SECONDS | frames N | tap X Y | tap-object NAME | drag X1 Y1 X2 Y2 SECONDS
//   key back | key NAME | type TEXT | screenshot FILE | gyro PITCH YAW ROLL | dump FILE
//   expect-scene NAME | tap-gui TEXT (the immediate-mode control showing TEXT, spaces around it ignored)
//   wheel STEPS (mouse-wheel steps for one frame, positive away from the user)

#include <expected>
#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace app {

enum class ScriptOp { Wait, Frames, Tap, TapObject, Drag, Key, Type, Screenshot, Gyro, Dump, ExpectScene, TapGui, Wheel };

struct ScriptCommand {
    ScriptOp op { ScriptOp::Wait };
    std::size_t line { 0 };
    double seconds { 0.0 };
    std::uint64_t frames { 0 };
    glm::vec2 from { 0.0f };
    glm::vec2 to { 0.0f };
    glm::vec3 angles { 0.0f };  // pitch, yaw, roll degrees
    float steps { 0.0f };       // mouse-wheel steps
    std::string text;           // object or scene name, key, typed text, file
};

struct ScriptError {
    std::size_t line { 0 };
    std::string message;  // "line 3: tap expects X Y"
};

std::expected<std::vector<ScriptCommand>, ScriptError> parse_script(std::string_view text);

// Text from a script as it is shown in a message: control characters escaped (\t, \r, \xNN).
std::string shown_script_text(std::string_view text);
std::expected<std::vector<ScriptCommand>, ScriptError> load_script(const std::filesystem::path& file);

} // namespace app
