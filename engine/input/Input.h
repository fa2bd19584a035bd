#pragma once
// Touches, keys, the back key and the gyroscope, as the phone reports them. The mouse acts as
// touch 0; Escape is the back key. One Input per engine, attached as a service:
//   engine.service<engine::Input>()
// Events arrive through Engine::add_event_handler (SDL events from the window) or from a script;
// the per-frame state is rebuilt in the Input frame phase, before any component runs.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Engine;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
    int finger_id { 0 };
    glm::vec2 position { 0.0f };        // pixels from the bottom-left corner of the window
    glm::vec2 delta_position { 0.0f };  // since the last frame
    double delta_time { 0.0 };          // seconds since the last change
    TouchPhase phase { TouchPhase::Began };
};

class Input {
public:
    explicit Input(Engine& engine);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // ---- Touches (this frame) -----------------------------------------------------------
    int touch_count() const { return static_cast<int>(m_touches.size()); }
    const Touch& touch(int index) const { return m_touches.at(static_cast<std::size_t>(index)); }
    const std::vector<Touch>& touches() const { return m_touches; }

    // ---- Keys (this frame) --------------------------------------------------------------
    // Names as SDL gives them: "Left", "Right", "S", "V", "Escape", "Return", ...
    bool key_down(std::string_view name) const;  // went down this frame
    bool key_held(std::string_view name) const;
    bool back_pressed() const { return key_down("Escape"); }
    // UTF-8 text typed this frame (SDL text events or a script's `type`).
    const std::string& text_input() const { return m_text; }

    // ---- Gyroscope ----------------------------------------------------------------------
    // False on a desktop without a sensor (the normal case), true once a sensor or a script
    // has supplied an attitude.
    bool gyro_available() const { return m_gyro.has_value(); }
    // Device attitude in the engine's left-handed, Y-up convention.
    std::optional<glm::quat> gyro_attitude() const { return m_gyro; }

    // ---- Injection (script, tests) ------------------------------------------------------
    // Window pixels from the top-left, as in a screenshot; converted to bottom-left touches.
    void inject_pointer_down(glm::vec2 top_left_px);
    void inject_pointer_move(glm::vec2 top_left_px);
    void inject_pointer_up(glm::vec2 top_left_px);
    void inject_key(std::string_view name);
    void inject_text(std::string_view utf8);
    void inject_gyro(float pitch_degrees, float yaw_degrees, float roll_degrees);
    // Key names a script may use besides SDL's ("back" is Escape).
    static std::string key_name_from_script(std::string_view name);
    // The keys of a script's chord, modifiers first: "Ctrl+V" is "Left Ctrl" and "V",
    // "Shift+Tab" is "Left Shift" and "Tab"; a single name is itself (mapped as above).
    static std::vector<std::string> keys_from_script(std::string_view chord);

private:
    struct Impl;
    void rebuild_frame();
    std::unique_ptr<Impl> m_impl;
    std::vector<Touch> m_touches;
    std::string m_text;
    std::optional<glm::quat> m_gyro;
};

} // namespace engine
