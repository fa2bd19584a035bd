/*
 * Collects input events between frames and turns them into a steady per-frame picture of touches,
 * keys, text and wheel. The event handler and the inject functions mostly fill the same queues in
 * Impl; rebuild_frame drains them in the Input phase, and the queries read what it left behind.
 * The gyroscope is the exception: its attitude changes as soon as a reading or an injected value
 * arrives. Fingers take precedence over the mouse, and either source passes through at most one
 * phase change per touch and frame, with surplus changes waiting in the queue. Positions are
 * turned to a bottom-left origin before they are queued.
 */
#include "engine/input/Input.h"

#include "engine/core/Engine.h"
#include "engine/core/Transform.h"

#include <SDL.h>
#include <dlfcn.h>

#include <deque>
#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

namespace engine {

namespace {

enum class PointerKind { Down, Move, Up, Cancel };

struct PointerChange {
    PointerKind kind;
    glm::vec2 position;  // bottom-left pixels
};

// SDL is in the process only once a window is (the window library brings it along): the calls
// of this file are looked up by name then, so that a run without a window never loads SDL.
struct SdlCalls {
    // decltype only reads the declarations, so SDL's header supplies the pointer types without a
    // link-time reference to the library.
    decltype(&SDL_WasInit) was_init;
    decltype(&SDL_InitSubSystem) init_subsystem;
    decltype(&SDL_QuitSubSystem) quit_subsystem;
    decltype(&SDL_GetKeyName) key_name;
    decltype(&SDL_NumSensors) sensor_count;
    decltype(&SDL_SensorGetDeviceType) sensor_type;
    decltype(&SDL_SensorOpen) sensor_open;
    decltype(&SDL_SensorClose) sensor_close;
    decltype(&SDL_SensorGetInstanceID) sensor_id;
};

// RTLD_DEFAULT searches what is already loaded and loads nothing itself; a name that is not found
// gives null.
template <class Function> Function* sdl_call(const char* name) { return reinterpret_cast<Function*>(::dlsym(RTLD_DEFAULT, name)); }

// Null while SDL is not loaded.
const SdlCalls* sdl() {
    // Only success is remembered: a call made before SDL is in the process returns null, and a
    // later one looks again.
    static const SdlCalls* loaded = nullptr;
    if (loaded || !::dlsym(RTLD_DEFAULT, "SDL_WasInit")) return loaded;
    static const SdlCalls calls {
        sdl_call<decltype(SDL_WasInit)>("SDL_WasInit"),
        sdl_call<decltype(SDL_InitSubSystem)>("SDL_InitSubSystem"),
        sdl_call<decltype(SDL_QuitSubSystem)>("SDL_QuitSubSystem"),
        sdl_call<decltype(SDL_GetKeyName)>("SDL_GetKeyName"),
        sdl_call<decltype(SDL_NumSensors)>("SDL_NumSensors"),
        sdl_call<decltype(SDL_SensorGetDeviceType)>("SDL_SensorGetDeviceType"),
        sdl_call<decltype(SDL_SensorOpen)>("SDL_SensorOpen"),
        sdl_call<decltype(SDL_SensorClose)>("SDL_SensorClose"),
        sdl_call<decltype(SDL_SensorGetInstanceID)>("SDL_SensorGetInstanceID"),
    };
    loaded = &calls;
    return loaded;
}

// A key's name as SDL gives it; SDL events come only with SDL loaded.
std::string key_name(SDL_Keycode key) {
    const SdlCalls* calls = sdl();
    return calls ? calls->key_name(key) : std::string();
}
struct FingerChange {
    PointerKind kind;
    std::int64_t id;
    glm::vec2 position;  // bottom-left pixels
};

// A finger's state from its press on. An ended finger stays in the list for the frame that reports
// it and is dropped at the start of the next rebuild.
struct Finger {
    std::int64_t id;
    int touch_id;         // small number given at the press, reused once free
    glm::vec2 position;
    // Position at the start of the current rebuild, before queued moves are applied; the frame's
    // delta is measured from here.
    glm::vec2 last_frame_position;
    TouchPhase phase;
    // Engine time of the last press, movement or phase change; a touch's delta_time counts from
    // it.
    double last_change;
};

// sdl() cannot be null here: a sensor is opened only through the table it returns, and that table
// stays set once found.
struct SensorCloser {
    void operator()(SDL_Sensor* sensor) const { sdl()->sensor_close(sensor); }
};

} // namespace

struct Input::Impl {
    Engine& engine;
    // May carry entries over to the next frame when a second phase change has to wait its turn.
    std::deque<PointerChange> pointer;
    std::vector<std::string> keys_pressed;   // down events since the last frame
    std::vector<std::string> keys_released;
    // std::less<> lets the queries search with a string_view without building a string.
    std::set<std::string, std::less<>> down_this_frame;
    std::set<std::string, std::less<>> held;
    std::set<std::string, std::less<>> held_briefly;  // pressed and released within one frame
    std::string text;
    float wheel { 0.0f };
    std::deque<FingerChange> finger_changes;
    std::vector<Finger> fingers;  // in the order they went down
    // For the pointer's touch only, the time of its last press, movement or phase change; fingers
    // each keep their own.
    double last_change { 0.0 };
    // Last known pointer position, hovering included. A focus loss has no position of its own and
    // cancels the touch here.
    glm::vec2 last_position { 0.0f };
    std::unique_ptr<SDL_Sensor, SensorCloser> gyro_sensor;
    bool sensor_looked_for { false };
    double last_sensor_time { -1.0 };

    // Set only after the sensor subsystem has started, so that the destructor stops it only if
    // this object started it.
    bool sensor_subsystem { false };

    explicit Impl(Engine& e) : engine(e) {}
    ~Impl() {
        // The sensor has to close before its subsystem stops. Left to member destruction it would
        // close afterwards, since members go after the destructor body.
        gyro_sensor.reset();
        if (sensor_subsystem) sdl()->quit_subsystem(SDL_INIT_SENSOR);
    }
    void look_for_gyro();

    // Flips y against the current window height: in a window 1080 high, y = 100 from the top
    // becomes 980 from the bottom. The height is read when the event is queued, not when the frame
    // is rebuilt.
    glm::vec2 to_bottom_left(glm::vec2 top_left) const {
        return { top_left.x, static_cast<float>(engine.screen().height()) - top_left.y };
    }
};

// Both callbacks capture this, so the object must stay at its address for as long as the engine
// can call them.
Input::Input(Engine& engine) : m_impl(std::make_unique<Impl>(engine)) {
    engine.add_event_handler([this](const SDL_Event& event) {
        Impl& impl = *m_impl;
        switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.which == SDL_TOUCH_MOUSEID) break;  // SDL's copy of a finger
            if (event.button.button == SDL_BUTTON_LEFT)
                impl.pointer.push_back({ PointerKind::Down, impl.to_bottom_left({ float(event.button.x), float(event.button.y) }) });
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) break;
            impl.pointer.push_back({ PointerKind::Move, impl.to_bottom_left({ float(event.motion.x), float(event.motion.y) }) });
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID) break;
            if (event.button.button == SDL_BUTTON_LEFT)
                impl.pointer.push_back({ PointerKind::Up, impl.to_bottom_left({ float(event.button.x), float(event.button.y) }) });
            break;
        case SDL_WINDOWEVENT:
            // The release may go to another window after this, so the touch is ended as Cancelled
            // instead of staying down.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) impl.pointer.push_back({ PointerKind::Cancel, impl.last_position });
            break;
        case SDL_MOUSEWHEEL:
            // A flipped wheel reports its steps with the opposite sign; negating them gives one
            // direction for both. Steps add up until the frame takes them.
            impl.wheel += static_cast<float>(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Fingers come as fractions of the window.
            const glm::vec2 top_left(event.tfinger.x * float(impl.engine.screen().width()),
                                     event.tfinger.y * float(impl.engine.screen().height()));
            const PointerKind kind = event.type == SDL_FINGERDOWN ? PointerKind::Down
                                   : event.type == SDL_FINGERUP   ? PointerKind::Up
                                                                  : PointerKind::Move;
            impl.finger_changes.push_back({ kind, static_cast<std::int64_t>(event.tfinger.fingerId), impl.to_bottom_left(top_left) });
            break;
        }
        case SDL_KEYDOWN:
            // Auto-repeat sends further down events while a key is held; skipping them makes
            // key_down true for the real press only.
            if (!event.key.repeat) impl.keys_pressed.push_back(key_name(event.key.keysym.sym));
            break;
        case SDL_KEYUP: impl.keys_released.push_back(key_name(event.key.keysym.sym)); break;
        case SDL_TEXTINPUT: impl.text += event.text.text; break;
        case SDL_SENSORUPDATE: {
            // Other sensors send the same event type, so only readings of the gyroscope opened
            // here count.
            if (!impl.gyro_sensor || event.sensor.which != sdl()->sensor_id(impl.gyro_sensor.get())) break;
            // Angular velocity in radians per second about the device's x, y, z axes.
            const double now = impl.engine.clock().now();
            // The first reading has no predecessor and gets a time step of 0. It turns nothing,
            // but it does give m_gyro a value, which makes the gyroscope count as available.
            const double dt = impl.last_sensor_time < 0.0 ? 0.0 : now - impl.last_sensor_time;
            impl.last_sensor_time = now;
            const glm::vec3 omega(event.sensor.data[0], event.sensor.data[1], event.sensor.data[2]);
            // The vector's length is the turning speed and its direction the axis: 2 rad/s over
            // 0.01 s is a turn of 0.02 rad. A zero vector cannot be normalized, so a device at
            // rest gets an arbitrary axis with an angle of 0.
            const glm::quat step = glm::angleAxis(float(glm::length(omega) * dt),
                                                  glm::length(omega) > 0.0f ? glm::normalize(omega) : glm::vec3(0, 1, 0));
            // Multiplying on the right applies the turn about the device's own axes. Normalizing
            // each time keeps rounding errors from building up over many readings.
            m_gyro = glm::normalize(m_gyro.value_or(glm::quat(1, 0, 0, 0)) * step);
            break;
        }
        default: break;
        }
    });
    engine.add_frame_hook(FramePhase::Input, [this] { rebuild_frame(); });
}

Input::~Input() = default;

bool Input::key_down(std::string_view name) const { return m_impl->down_this_frame.contains(name); }

bool Input::key_held(std::string_view name) const {
    return m_impl->held.contains(name) || m_impl->held_briefly.contains(name);
}

// Joins the queue the mouse events use, so a scripted press follows the same phase rules as a real
// one.
void Input::inject_pointer_down(glm::vec2 top_left_px) {
    m_impl->pointer.push_back({ PointerKind::Down, m_impl->to_bottom_left(top_left_px) });
}
void Input::inject_pointer_move(glm::vec2 top_left_px) {
    m_impl->pointer.push_back({ PointerKind::Move, m_impl->to_bottom_left(top_left_px) });
}
void Input::inject_pointer_up(glm::vec2 top_left_px) {
    m_impl->pointer.push_back({ PointerKind::Up, m_impl->to_bottom_left(top_left_px) });
}
void Input::inject_wheel(float steps) { m_impl->wheel += steps; }
// Script ids share one id space with SDL's finger ids; the finger_id seen in a touch is assigned
// separately.
void Input::inject_finger_down(int id, glm::vec2 top_left_px) {
    m_impl->finger_changes.push_back({ PointerKind::Down, id, m_impl->to_bottom_left(top_left_px) });
}
void Input::inject_finger_move(int id, glm::vec2 top_left_px) {
    m_impl->finger_changes.push_back({ PointerKind::Move, id, m_impl->to_bottom_left(top_left_px) });
}
void Input::inject_finger_up(int id, glm::vec2 top_left_px) {
    m_impl->finger_changes.push_back({ PointerKind::Up, id, m_impl->to_bottom_left(top_left_px) });
}
void Input::inject_key(std::string_view name) { m_impl->keys_pressed.emplace_back(key_name_from_script(name)); }
void Input::inject_text(std::string_view utf8) { m_impl->text += utf8; }

// Replaces the attitude at once instead of waiting for the next frame; later sensor readings turn
// on from this value.
void Input::inject_gyro(float pitch_degrees, float yaw_degrees, float roll_degrees) {
    m_gyro = euler_to_quat({ pitch_degrees, yaw_degrees, roll_degrees });
}

std::string Input::key_name_from_script(std::string_view name) {
    if (name == "back") return "Escape";
    return std::string(name);
}

// Cuts the chord at each '+' that has text before it and after it. "Ctrl++" gives "Left Ctrl" and
// then "+", because the rest starts with the '+'. The result has at least one entry; an empty
// chord gives a single empty name.
std::vector<std::string> Input::keys_from_script(std::string_view chord) {
    std::vector<std::string> keys;
    std::size_t from = 0;
    while (true) {
        const std::size_t plus = chord.find('+', from);
        // A '+' as the last character (or the only one) is the key itself.
        if (plus == std::string_view::npos || plus + 1 >= chord.size() || plus == from) {
            keys.push_back(key_name_from_script(chord.substr(from)));
            break;
        }
        const std::string_view part = chord.substr(from, plus - from);
        if (part == "Ctrl") keys.emplace_back("Left Ctrl");
        else if (part == "Shift") keys.emplace_back("Left Shift");
        else if (part == "Alt") keys.emplace_back("Left Alt");
        else keys.push_back(key_name_from_script(part));
        from = plus + 1;
    }
    return keys;
}

void Input::rebuild_frame() {
    Impl& impl = *m_impl;
    const double now = impl.engine.time();
    // Starting SDL's sensors takes milliseconds, and a gyroscope only counts once it has sent a
    // reading: looked for from the second frame, so the first one is not kept waiting.
    if (impl.engine.frame_count() > 1) impl.look_for_gyro();

    // Keys: downs of this frame; script keys are released on the frame after their press.
    impl.down_this_frame.clear();
    impl.held_briefly.clear();
    for (const std::string& k : impl.keys_pressed) {
        impl.down_this_frame.insert(k);
        impl.held.insert(k);
    }
    // Releases come after the presses, so a tap within one frame does not leave its key in held.
    for (const std::string& k : impl.keys_released) impl.held.erase(k);
    // A press and release inside one frame still counts as held for that frame.
    for (const std::string& k : impl.keys_pressed)
        if (!impl.held.contains(k)) impl.held_briefly.insert(k);
    impl.keys_pressed.clear();
    impl.keys_released.clear();

    m_text = std::move(impl.text);
    // A moved-from string has no guaranteed content, so it is emptied before new text is appended.
    impl.text.clear();
    m_wheel = std::exchange(impl.wheel, 0.0f);

    // A touchscreen in use gives the touches; the mouse is touch 0 only while no finger is down.
    if (!impl.fingers.empty() || !impl.finger_changes.empty()) {
        // Mouse changes that arrive while fingers are in use are dropped, not replayed later. A
        // finger that ended last frame still counts here, which gives the finger path one more run
        // to remove its touch.
        impl.pointer.clear();
        rebuild_finger_touches(now);
        return;
    }
    rebuild_pointer_touch(now);
}

// Applies queued changes to the finger list, then builds m_touches afresh from that list. The
// list, not m_touches, carries the state between frames.
void Input::rebuild_finger_touches(double now) {
    Impl& impl = *m_impl;
    // These were reported last frame; removing them before new presses are handled also frees
    // their touch numbers.
    std::erase_if(impl.fingers, [](const Finger& f) { return f.phase == TouchPhase::Ended || f.phase == TouchPhase::Cancelled; });
    for (Finger& f : impl.fingers) f.last_frame_position = f.position;
    std::vector<std::int64_t> changed;  // one phase change per finger per frame, as for the mouse
    while (!impl.finger_changes.empty()) {
        const FingerChange change = impl.finger_changes.front();
        auto it = std::find_if(impl.fingers.begin(), impl.fingers.end(), [&](const Finger& f) { return f.id == change.id; });
        const bool phase_change = change.kind != PointerKind::Move;
        // Stops the whole queue, other fingers' changes included, so that order is kept. A press
        // and release queued together give Began now and Ended in the next frame.
        if (phase_change && std::find(changed.begin(), changed.end(), change.id) != changed.end()) break;
        impl.finger_changes.pop_front();
        if (change.kind == PointerKind::Down) {
            if (it != impl.fingers.end()) continue;
            // Takes the lowest number not in use: with 0 and 2 down, the new finger gets 1. A
            // finger that ended in this same frame still holds its number.
            int touch_id = 0;
            while (std::any_of(impl.fingers.begin(), impl.fingers.end(), [&](const Finger& f) { return f.touch_id == touch_id; })) ++touch_id;
            impl.fingers.push_back({ change.id, touch_id, change.position, change.position, TouchPhase::Began, now });
            changed.push_back(change.id);
            continue;
        }
        // A move or release without a known press has no touch to act on and is dropped.
        if (it == impl.fingers.end()) continue;
        // A release carries a position too, so the last stretch of movement shows in the delta of
        // the Ended frame.
        it->position = change.position;
        if (change.kind == PointerKind::Move) continue;
        it->phase = change.kind == PointerKind::Up ? TouchPhase::Ended : TouchPhase::Cancelled;
        changed.push_back(change.id);
    }
    m_touches.clear();
    for (Finger& f : impl.fingers) {
        const bool changed_phase = std::find(changed.begin(), changed.end(), f.id) != changed.end();
        Touch t;
        t.finger_id = f.touch_id;
        t.position = f.position;
        // The press frame reports no movement even if moves followed in it; they are already part
        // of the position, and the next frame measures from there.
        t.delta_position = f.phase == TouchPhase::Began && changed_phase ? glm::vec2(0.0f) : f.position - f.last_frame_position;
        const bool moved = t.delta_position != glm::vec2(0.0f);
        // Without a phase change this frame the phase follows from movement alone, which is also
        // how Began gives way to Moved or Stationary.
        if (!changed_phase) f.phase = moved ? TouchPhase::Moved : TouchPhase::Stationary;
        t.phase = f.phase;
        // Read before last_change is updated, or a moving finger would always show 0. After a
        // change at 2.00 s, a still frame at 2.05 gives 0.05 and a move at 2.10 gives 0.10.
        t.delta_time = now - f.last_change;
        if (moved || changed_phase) f.last_change = now;
        m_touches.push_back(t);
    }
}

// Here m_touches itself carries the touch from frame to frame and holds at most one entry.
void Input::rebuild_pointer_touch(double now) {
    Impl& impl = *m_impl;
    // Touch 0 from the pointer: one phase change per frame, so a press and release that arrive
    // together still show Began one frame and Ended the next.
    if (!m_touches.empty() && (m_touches[0].phase == TouchPhase::Ended || m_touches[0].phase == TouchPhase::Cancelled))
        m_touches.clear();
    // Taken after an ended touch is cleared, so a new press counts as new, and before the queue is
    // read, so the delta covers all moves of the frame together.
    const bool had_touch = !m_touches.empty();
    const glm::vec2 before = had_touch ? m_touches[0].position : glm::vec2(0.0f);
    bool changed_phase = false;
    while (!impl.pointer.empty()) {
        const PointerChange change = impl.pointer.front();
        if (change.kind == PointerKind::Down) {
            if (!m_touches.empty()) {
                // A second press right behind this frame's first one waits; if the touch is still
                // down next frame, it is ignored then.
                if (changed_phase) break;
                impl.pointer.pop_front();  // a second press without a release: ignore it
                continue;
            }
            Touch t;
            t.finger_id = 0;
            t.position = change.position;
            t.phase = TouchPhase::Began;
            t.delta_time = 0.0;
            m_touches.push_back(t);
            impl.last_change = now;
            changed_phase = true;
            impl.pointer.pop_front();
            continue;
        }
        impl.pointer.pop_front();
        if (m_touches.empty()) {
            // Hovering makes no touch but keeps the position current; a release or cancel without
            // a touch simply disappears.
            if (change.kind == PointerKind::Move) impl.last_position = change.position;
            continue;
        }
        if (change.kind == PointerKind::Move) {
            m_touches[0].position = change.position;
            continue;
        }
        if (changed_phase) {  // release in the frame of the press: keep it for the next frame
            // Goes back to the front, since it was already popped and must stay ahead of whatever
            // is queued behind it.
            impl.pointer.push_front(change);
            break;
        }
        m_touches[0].position = change.position;
        m_touches[0].phase = change.kind == PointerKind::Up ? TouchPhase::Ended : TouchPhase::Cancelled;
        changed_phase = true;
        // Leaves later presses queued: Down, Up, Down arriving together show as Began, Ended and
        // Began over three frames.
        break;
    }
    if (m_touches.empty()) return;
    Touch& t = m_touches[0];
    impl.last_position = t.position;
    if (!had_touch) return;  // Began this frame: no delta yet
    t.delta_position = t.position - before;
    const bool moved = t.delta_position != glm::vec2(0.0f);
    if (!changed_phase) t.phase = moved ? TouchPhase::Moved : TouchPhase::Stationary;
    t.delta_time = now - impl.last_change;
    if (moved || changed_phase) impl.last_change = now;
}

void Input::Impl::look_for_gyro() {
    // Only a window run has SDL: once its video is up, start the sensors and look for a gyroscope.
    if (sensor_looked_for) return;
    const SdlCalls* calls = sdl();
    if (!calls || !calls->was_init(SDL_INIT_VIDEO)) return;
    // Set only once video is up, so earlier frames try again. From here on there is a single
    // attempt, whether or not it finds a sensor.
    sensor_looked_for = true;
    if (calls->init_subsystem(SDL_INIT_SENSOR) != 0) return;
    sensor_subsystem = true;
    for (int i = 0; i < calls->sensor_count(); ++i) {
        if (calls->sensor_type(i) != SDL_SENSOR_GYRO) continue;
        // A gyroscope that fails to open leaves the pointer null and the search goes on; the first
        // one that opens is kept.
        gyro_sensor.reset(calls->sensor_open(i));
        if (gyro_sensor) return;
    }
}

} // namespace engine
