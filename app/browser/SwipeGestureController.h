#pragma once
// The swipe recogniser: lets one finger drag the category heading and the project list sideways.
// The neighbouring category's heading follows at the side; a released drag drifts back by 10
// per frame; a drag past 30% of the screen width or faster than 2000 px/s finishes with a slide
// of 30 per frame and makes the neighbour current. Two locks order it against the browser: no
// drag is followed from the start of a slide until the browser has listed the new category.
// One per browser screen; the scene sets its object fields. Collaborators are looked up through
// those objects when used, so the order in which the screen's components start does not matter.

#include "app/browser/menu_state.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

#include <optional>
#include <vector>

namespace engine {
struct Touch;
}
namespace engine::ui {
class ScrollRect;
}

namespace app {

class InitialFoldersController;
class MainGUI;

class SwipeGestureController : public engine::Component {
public:
    static constexpr float slide_increment = 30.0f;
    static constexpr float back_to_zero_increment = 10.0f;
    static constexpr float swipe_percent_threshold = 30.0f;
    static constexpr float swipe_speed_threshold = 2000.0f;
    // The time since the touch's last change when the platform reports none.
    static constexpr double fallback_touch_seconds = 0.1;
    // How long unlock_update waits before releasing the locks.
    static constexpr double unlock_delay_seconds = 0.1;

    // ---- Scene objects (set by the scene) -------------------------------------------------
    engine::Weak<engine::GameObject> Initial_Folder_Controller;
    engine::Weak<engine::GameObject> Swipe_image;
    engine::Weak<engine::GameObject> swipe_arrows;
    engine::Weak<engine::GameObject> MainGUI_object;
    engine::Weak<engine::GameObject> content_scroll_view;  // moved sideways with the heading
    engine::Weak<engine::GameObject> content_menu;         // hidden when a swipe is recognised

    // ---- Headings -------------------------------------------------------------------------
    void update_headings();
    void get_headings();
    engine::GameObject* get_current_heading() const { return current_heading.get(); }
    engine::GameObject* get_right_heading() const { return right_heading.get(); }
    engine::GameObject* get_left_heading() const { return left_heading.get(); }

    // ---- Locks ----------------------------------------------------------------------------
    void lock_update();
    // Waits 0.1 s, then releases the update lock and the list's scrolling.
    engine::Task unlock_update();
    void lock_move() { move_lock = true; }
    void unlock_move() { move_lock = false; }
    bool is_update_locked() const { return update_lock; }
    bool is_move_locked() const { return move_lock; }
    void lock_vertical_scrolling();
    void unlock_vertical_scrolling();

    // ---- Moves ----------------------------------------------------------------------------
    bool is_move_left_possible();
    bool is_move_right_possible();
    void move_left();
    void move_right();
    void zero_heading_and_content();
    void turn_off_context_menu();
    float get_swipe_percent() const { return swipe_percent; }

    // One step towards 0: beyond +-10 by 10, otherwise to 0.
    static float step_towards_zero(float x);

protected:
    void update() override;

private:
    void check_for_touch_press(const std::vector<engine::Touch>& touches);
    void position_swipe_menu(const engine::Touch& touch);
    void move_current_heading_and_scroll_view(float dx);
    void back_towards_zero();
    void place_side_headings();
    void check_for_swipe_gesture(const engine::Touch& touch);
    engine::Task smoothly_finish_move_left();
    engine::Task smoothly_finish_move_right();
    void after_move_left();
    void after_move_right();
    // Index of the current category in active_states; -1 when absent.
    int current_index();
    void activate_and_settle(menu_state state);
    // Canvas units per window pixel of the heading's canvas (1 when the UI is not scaled).
    float units_per_pixel() const;
    // The finger's time since its last change, with the fallback for a report of 0.
    static double touch_seconds(const engine::Touch& touch);

    engine::ui::ScrollRect* scroll_rect() const;
    InitialFoldersController* folder_controller() const;
    MainGUI* main_gui() const;

    engine::Weak<engine::GameObject> current_heading;
    engine::Weak<engine::GameObject> right_heading;
    engine::Weak<engine::GameObject> left_heading;
    std::optional<std::vector<menu_state>> active_states;
    float swipe_percent { 0.0f };
    bool update_lock { false };
    bool move_lock { false };
};

} // namespace app
