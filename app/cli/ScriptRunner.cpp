/*
 * Plays the commands one after another in a coroutine, by injecting input into the engine's Input
 * service. start gives play to the engine's tasks with the runner as owner, and play awaits tap_at
 * and drag, so one gesture is over before the next command begins. A step that fails is logged and
 * remembered while playing goes on, and the memory of it decides the exit status. The runner must
 * live as long as its tasks; its destructor cancels them.
 */
#include "app/cli/ScriptRunner.h"

#include "engine/core/Engine.h"
#include "engine/gui/GuiSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/ui/RectTransform.h"

namespace app {

ScriptRunner::ScriptRunner(engine::Engine& engine, std::vector<ScriptCommand> commands, ScriptHooks hooks)
    : m_engine(engine), m_commands(std::move(commands)), m_hooks(std::move(hooks)) {}

// The coroutines use this runner and its commands after each wait, so they must not be resumed
// once it is gone.
ScriptRunner::~ScriptRunner() { m_engine.tasks().cancel_owner(this); }

void ScriptRunner::start() { m_engine.tasks().start(this, play()); }

// Only records the failure. play carries on with the next command and turns m_failed into the exit
// status at the end.
void ScriptRunner::fail(const ScriptCommand& command, const std::string& what) {
    m_failed = true;
    engine::log_error("script line " + std::to_string(command.line) + ": " + shown_script_text(what));
}

// Press and release fall in different frames, so the app has a frame in which the pointer is down,
// then one to react to the release before the next command.
engine::Task ScriptRunner::tap_at(glm::vec2 top_left) {
    engine::Input* input = m_engine.service<engine::Input>();
    input->inject_pointer_down(top_left);
    co_await engine::next_frame();
    input->inject_pointer_up(top_left);
    co_await engine::next_frame();
}

// The command is taken by value: the copy lives in the coroutine's frame and stays valid across
// the waits.
engine::Task ScriptRunner::drag(ScriptCommand command) {
    engine::Input* input = m_engine.service<engine::Input>();
    input->inject_pointer_down(command.from);
    co_await engine::next_frame();
    const double start = m_engine.time();
    while (true) {
        const double elapsed = m_engine.time() - start;
        // A drag of 0 seconds jumps to the end without dividing by zero. Otherwise t follows the
        // engine clock: 0.5 s into a 2 s drag from x 100 to 300, t is 0.25 and x is 150. The min
        // keeps a late frame from overshooting.
        const float t = command.seconds <= 0.0 ? 1.0f : float(std::min(1.0, elapsed / command.seconds));
        input->inject_pointer_move(command.from + (command.to - command.from) * t);
        if (t >= 1.0f) break;
        co_await engine::next_frame();
    }
    // The pointer rests on the end point for a frame, so the last move and the release do not fall
    // together.
    co_await engine::next_frame();
    input->inject_pointer_up(command.to);
    co_await engine::next_frame();
}

namespace {

// The last control drawn (the one on top) whose text, spaces around it ignored, is `text`.
const engine::gui::GuiRecord* find_gui_control(engine::Engine& engine, std::string_view text) {
    const engine::gui::GuiSystem* gui = engine.service<engine::gui::GuiSystem>();
    if (!gui) return nullptr;
    const auto trimmed = [](std::string_view s) {
        // For "  OK " first is 2 and the last non-space is 3, so two characters are kept. Text of
        // spaces alone becomes empty, as substr would throw on npos.
        const auto first = s.find_first_not_of(' ');
        return first == std::string_view::npos ? std::string_view() : s.substr(first, s.find_last_not_of(' ') - first + 1);
    };
    const auto& drawn = gui->last_pass();
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it)
        if (it->visible && trimmed(it->text) == trimmed(text)) return &*it;
    return nullptr;
}

} // namespace

engine::Task ScriptRunner::play() {
    // The first screen is loaded, has woken and has run a frame.
    co_await engine::wait_until([this] { return m_engine.scenes().active() && !m_engine.scenes().load_pending(); });
    co_await engine::next_frame();
    engine::Input* input = m_engine.service<engine::Input>();
    if (!input) {
        engine::log_error("script: this run has no input service; nothing was played");
        // m_finished stays false on this path, since no command was played.
        m_engine.quit(1);
        co_return;
    }
    for (const ScriptCommand& c : m_commands) {
        switch (c.op) {
        case ScriptOp::Wait: co_await engine::wait_seconds(c.seconds); break;
        case ScriptOp::Frames: co_await engine::wait_frames(c.frames); break;
        case ScriptOp::Tap: co_await tap_at(c.from); break;
        case ScriptOp::TapObject: {
            engine::Scene* scene = m_engine.scenes().active();
            engine::GameObject* object = scene ? scene->find(c.text) : nullptr;
            std::optional<engine::ui::Rect> rect = object ? engine::ui::screen_rect_of(*object) : std::nullopt;
            if (!rect) {
                fail(c, "tap-object: no active UI object \"" + c.text + "\" in " + m_engine.scenes().active_name());
                break;
            }
            const glm::vec2 centre = rect->center();
            // The rect's y counts up from the bottom of the screen while injected input counts
            // down from the top: with a height of 720, a centre at 700 is tapped at 20.
            co_await tap_at({ centre.x, float(m_engine.screen().height()) - centre.y });
            break;
        }
        case ScriptOp::TapGui: {
            const engine::gui::GuiRecord* control = find_gui_control(m_engine, c.text);
            if (!control) {
                fail(c, "tap-gui: the last GUI pass of " + m_engine.scenes().active_name() + " drew no \"" + c.text + "\"");
                break;
            }
            // GUI records already count from the top, so y is not turned over. The centre is
            // passed by value, and the record is not read again once frames run.
            co_await tap_at(control->rect.center());
            break;
        }
        case ScriptOp::Drag: co_await drag(c); break;
        case ScriptOp::Key:
            // One name may give several keys; they are injected together, before the single frame
            // that follows.
            for (const std::string& key : engine::Input::keys_from_script(c.text)) input->inject_key(key);
            co_await engine::next_frame();
            break;
        case ScriptOp::Type:
            input->inject_text(c.text);
            co_await engine::next_frame();
            break;
        case ScriptOp::Wheel:
            input->inject_wheel(c.steps);
            co_await engine::next_frame();
            break;
        case ScriptOp::Gyro:
            input->inject_gyro(c.angles.x, c.angles.y, c.angles.z);
            co_await engine::next_frame();
            break;
        case ScriptOp::Screenshot:
            if (!m_hooks.screenshot) {
                fail(c, "screenshot " + c.text + ": no renderer in this run");
                break;
            }
            m_hooks.screenshot(c.text);
            // The hook only asks for the picture of the next frame, so that frame must pass before
            // another command changes what is on screen.
            co_await engine::next_frame();
            break;
        case ScriptOp::Dump:
            if (auto written = write_scene_dump(m_engine, c.text, m_hooks.dump); !written)
                fail(c, "dump " + c.text + ": " + written.error().message);
            else engine::log_line("Scene dump written: " + shown_script_text(c.text));
            break;
        case ScriptOp::ExpectScene:
            // Compared at once, without waiting: a script that has just set off a change of scene
            // needs a wait before this.
            if (m_engine.scenes().active_name() != c.text)
                fail(c, "expected scene " + c.text + ", found " + m_engine.scenes().active_name());
            break;
        }
    }
    // One more frame so that a screenshot asked for last is written.
    co_await engine::next_frame();
    m_finished = true;
    engine::log_line(m_failed ? "Script finished with failures" : "Script finished");
    m_engine.quit(m_failed ? 1 : 0);
}

} // namespace app
