#pragma once
// The platform shell's short notices (the share sheet's "copied to the clipboard") drawn as a
// toast at the bottom of the screen for a few seconds after they were given, over whatever
// screen is shown. Attached as an engine service by attach_input_and_ui; draws in the GUI pass.

#include <optional>
#include <string>

namespace engine {
class Engine;
class Shell;
} // namespace engine

namespace engine::ui {

class Toast {
public:
    // How long a notice stays; it fades out over the last kFadeSeconds.
    static constexpr double kSeconds = 3.5;
    static constexpr double kFadeSeconds = 0.4;

    // Registers the drawing with the engine's GUI pass; the engine must outlive it.
    explicit Toast(Engine& engine);
    Toast(const Toast&) = delete;
    Toast& operator=(const Toast&) = delete;

    // The notice the shell holds if it is still to be shown at `now`, with its opacity.
    struct Shown {
        std::string text;
        float alpha { 1.0f };
    };
    static std::optional<Shown> shown_at(const Shell& shell, double now);
    std::optional<Shown> shown() const;

private:
    void draw() const;

    Engine& m_engine;
};

} // namespace engine::ui
