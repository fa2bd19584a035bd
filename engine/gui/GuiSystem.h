#pragma once
// The state behind the immediate-mode calls of Gui.h, one per engine, attached as a service:
//   engine::gui::attach_gui(engine)      (after attach_input_and_ui)
// Every GUI pass it frames the calls the active scene makes: it reads touch 0 from the
// engine's Input (the same touches the retained toolkit gets, so scripted taps and drags
// reach it), keeps the stack of areas, windows, scroll views and layout groups, hit-tests
// controls, draws them into Dear ImGui's foreground draw list, and records what it drew so
// the scene dump can list it.
//
// Presses: a touch that begins over several controls goes to the last one drawn (the one on
// top), decided when the pass ends; that control shows pressed from the next pass and
// reports the click in the pass where the touch ends over it. A press that travels more than
// kDragThreshold inside a scroll view scrolls it instead and clicks nothing.
//
// Index: records | pass | state used by the calls

#include "engine/gui/GuiRect.h"
#include "engine/gui/GuiStyle.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
class Engine;
}

namespace engine::gui {

enum class GuiKind { Box, Button, Label, Window, ScrollView };
std::string_view to_string(GuiKind kind);

// One control the last pass drew, in window pixels from the top-left corner.
struct GuiRecord {
    GuiKind kind { GuiKind::Box };
    std::string text;
    GuiRect rect;            // where it was laid out
    bool visible { true };   // some of it lies inside the clip of its area, window or scroll view
    bool enabled { true };
    bool pressed { false };
    int window { -1 };       // the id of the window around it; -1 outside windows
};

// What scroll views draw their vertical bar with.
struct GuiScrollbar {
    float width { 12.0f };
    std::shared_ptr<GuiTexture> background;  // none: light grey
    std::shared_ptr<GuiTexture> thumb;       // none: mid grey
};

struct LayoutOptions {
    std::optional<float> width {};
    std::optional<float> height {};
    std::optional<float> max_width {};
    std::optional<float> max_height {};
};

class GuiSystem {
public:
    static constexpr float kDragThreshold = 10.0f;

    explicit GuiSystem(Engine& engine);
    GuiSystem(const GuiSystem&) = delete;
    GuiSystem& operator=(const GuiSystem&) = delete;

    // ---- Records ------------------------------------------------------------------------
    // What the last finished pass drew, in call order.
    const std::vector<GuiRecord>& last_pass() const { return m_last; }
    // What the last finished pass drew, as a JSON array (for the scene dump).
    std::string last_pass_json() const;

    // ---- Pass (the engine's GUI pass listener calls these) -------------------------------
    void begin_pass();
    void end_pass();
    bool in_pass() const { return m_in_pass; }

    // ---- State used by the calls --------------------------------------------------------
    bool enabled() const { return m_enabled; }
    void set_enabled(bool on) { m_enabled = on; }
    GuiScrollbar& scrollbar() { return m_scrollbar; }

    void draw_control(GuiKind kind, const GuiRect& local, std::string_view text, const GuiStyle& style, bool pressed);
    bool button(const GuiRect& local, std::string_view text, const GuiStyle& style);
    void begin_area(const GuiRect& local);
    void end_area();
    glm::vec2 begin_scroll_view(const GuiRect& local, glm::vec2 scroll, float content_height);
    void end_scroll_view();
    void begin_window(int id, const GuiRect& local, std::string_view text, const GuiStyle& style);
    void end_window();

    // Layout: the next rect of the current group (the screen outside any area).
    GuiRect layout_rect(float natural_width, float natural_height, const LayoutOptions& options);
    float layout_rect_width() const { return m_groups.empty() ? 0.0f : m_groups.back().rect.width; }
    void layout_space(float pixels);
    glm::vec2 begin_layout_scroll_view(glm::vec2 scroll, const LayoutOptions& options);
    void end_layout_scroll_view();

private:
    struct Frame {       // an area, a window or a scroll view
        glm::vec2 origin { 0.0f };  // where its local (0, 0) is on the screen
        std::optional<GuiRect> clip;
        int window { -1 };
        std::uint64_t scroll_id { 0 };  // scroll views only
        GuiRect view {};                // scroll views: the visible rect on the screen
        bool layout_group { false };    // opened a layout group
        bool from_layout { false };
    };
    struct Group {
        GuiRect rect {};  // local to the frame it belongs to
        float cursor { 0.0f };
        float extent { 0.0f };  // bottom of what it holds, from its top
    };
    struct ScrollState {
        float content_height { 0.0f };  // measured in the last pass
        float drag { 0.0f };            // pixels the current drag moved it this pass
    };

    GuiRect to_screen(const GuiRect& local) const;
    std::optional<GuiRect> current_clip() const;
    int current_window() const;
    std::uint64_t next_id(std::string_view text);
    bool press_lands_in(const GuiRect& screen) const;
    void record(GuiKind kind, std::string_view text, const GuiRect& screen, bool pressed);
    void paint(const GuiRect& screen, std::string_view text, const GuiStyle& style, bool pressed);
    void paint_scrollbar(const GuiRect& view, float scroll, float content_height);
    void read_pointer();

    Engine& m_engine;
    bool m_in_pass { false };
    bool m_enabled { true };
    GuiScrollbar m_scrollbar;
    std::vector<Frame> m_frames;
    std::vector<Group> m_groups;
    std::vector<GuiRecord> m_current;
    std::vector<GuiRecord> m_last;
    std::unordered_map<std::uint64_t, ScrollState> m_scrolls;
    std::uint64_t m_counter { 0 };
    std::uint64_t m_scene_loads { 0 };  // a new scene forgets the old one's presses and scrolls

    // Touch 0 in top-left pixels.
    glm::vec2 m_pointer { 0.0f };
    glm::vec2 m_pointer_delta { 0.0f };
    bool m_down { false };
    bool m_pressed_now { false };   // the touch began this pass
    bool m_released_now { false };  // it ended this pass (not cancelled)
    glm::vec2 m_press_at { 0.0f };
    std::uint64_t m_hot { 0 };            // the control holding the press
    std::uint64_t m_press_candidate { 0 };
    std::uint64_t m_scroll_target { 0 };  // the scroll view under the press
    std::uint64_t m_scroll_candidate { 0 };
    bool m_dragging { false };
};

// Attaches the immediate-mode GUI to the engine's GUI pass (needs the Input service).
void attach_gui(Engine& engine);
// The engine's GUI system; nullptr without one.
GuiSystem* current_gui();

} // namespace engine::gui
