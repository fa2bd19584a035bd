/*
 * Turns the movement of the first finger into a change of category. Each unlocked frame moves the
 * heading and the list with the finger, sets the neighbouring headings beside it and then tests
 * for a swipe. A recognised swipe takes both locks and starts a slide task, which ends by
 * activating the neighbour found in active_states. After a normal slide only move_lock is released
 * here; update_lock stays until unlock_update runs, which the browser awaits at the end of its
 * rebuild. Positions are in canvas units and touches in pixels, so the two meet only through
 * units_per_pixel.
 */
#include "app/browser/SwipeGestureController.h"

#include "app/browser/InitialFoldersController.h"
#include "app/browser/MainGUI.h"
#include "app/browser/RectX.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

namespace app {

using rect_x::add_delta_to_x_position;
using rect_x::set_x_position;
using rect_x::width_of;
using rect_x::x_of;

// ---- Collaborators ---------------------------------------------------------------------------

engine::ui::ScrollRect* SwipeGestureController::scroll_rect() const {
    return content_scroll_view ? content_scroll_view->get_component<engine::ui::ScrollRect>() : nullptr;
}

InitialFoldersController* SwipeGestureController::folder_controller() const {
    return Initial_Folder_Controller ? Initial_Folder_Controller->get_component<InitialFoldersController>() : nullptr;
}

MainGUI* SwipeGestureController::main_gui() const {
    return MainGUI_object ? MainGUI_object->get_component<MainGUI>() : nullptr;
}

float SwipeGestureController::units_per_pixel() const {
    const engine::GameObject* reference = content_scroll_view ? content_scroll_view.get() : nullptr;
    const auto* rect = reference ? reference->get_component<engine::ui::RectTransform>() : nullptr;
    const float scale = rect ? rect->scale() : 1.0f;
    // With a scale of 2, one pixel is 0.5 units and a drag of 10 pixels moves the heading by 5. A
    // scale of zero or less falls back to 1 to keep the division valid.
    return scale > 0.0f ? 1.0f / scale : 1.0f;
}

double SwipeGestureController::touch_seconds(const engine::Touch& touch) {
    // Callers divide by this value, so it must not be 0. With the fallback, 250 pixels count as
    // 2500 pixels per second, enough for a swipe.
    return touch.delta_time > 0.0 ? touch.delta_time : fallback_touch_seconds;
}

// ---- Headings --------------------------------------------------------------------------------

void SwipeGestureController::update_headings() {
    get_headings();
    if (MainGUI* gui = main_gui()) active_states = gui->get_active_menu_states();
}

void SwipeGestureController::get_headings() {
    InitialFoldersController* controller = folder_controller();
    // Without a controller the headings found earlier are kept.
    if (!controller) return;
    current_heading.reset(controller->get_current_heading());
    // A newly current heading may still stand at the side where it was a neighbour, so it is
    // brought to the resting place.
    if (current_heading) set_x_position(*current_heading, 0.0f);
    right_heading.reset(controller->get_heading_to_the_right());
    left_heading.reset(controller->get_heading_to_the_left());
}

void SwipeGestureController::place_side_headings() {
    if (!current_heading) return;
    // The right heading starts where the current one ends, while the left one is set back by its
    // own width. With the current heading at 50 and 400 wide, and a left heading 300 wide, they go
    // to 450 and -250.
    if (right_heading) set_x_position(*right_heading, x_of(*current_heading) + width_of(*current_heading));
    if (left_heading) set_x_position(*left_heading, x_of(*current_heading) - width_of(*left_heading));
}

// ---- Locks -----------------------------------------------------------------------------------

void SwipeGestureController::lock_update() {
    update_lock = true;
    lock_vertical_scrolling();
}

engine::Task SwipeGestureController::unlock_update() {
    // The locks hold during the wait, and move_lock is not touched here; the slide's end releases
    // that one.
    co_await engine::wait_seconds(unlock_delay_seconds);
    update_lock = false;
    unlock_vertical_scrolling();
}

void SwipeGestureController::lock_vertical_scrolling() {
    if (engine::ui::ScrollRect* scroll = scroll_rect()) {
        // Stops a list that is still gliding before vertical scrolling is switched off.
        scroll->stop_movement();
        scroll->set_vertical(false);
    }
}

void SwipeGestureController::unlock_vertical_scrolling() {
    if (engine::ui::ScrollRect* scroll = scroll_rect()) scroll->set_vertical(true);
}

// ---- Each frame ------------------------------------------------------------------------------

void SwipeGestureController::update() {
    // While locked, even the drift back to 0 is suspended, so it cannot work against a running
    // slide.
    if (update_lock) return;
    if (!current_heading) update_headings();
    const engine::Input* input = engine().service<engine::Input>();
    static const std::vector<engine::Touch> no_touches;
    const std::vector<engine::Touch>& touches = input ? input->touches() : no_touches;
    // Positioning comes before the swipe test, so the test measures the heading where this frame's
    // movement has put it.
    check_for_touch_press(touches);
    if (!touches.empty() && touches.front().phase == engine::TouchPhase::Moved) check_for_swipe_gesture(touches.front());
}

void SwipeGestureController::check_for_touch_press(const std::vector<engine::Touch>& touches) {
    if (touches.empty()) {
        back_towards_zero();
        place_side_headings();
        return;
    }
    position_swipe_menu(touches.front());
}

void SwipeGestureController::position_swipe_menu(const engine::Touch& touch) {
    // A touch that is just starting or ending does not hold the heading, so it drifts back as it
    // does with no finger down.
    if (touch.phase != engine::TouchPhase::Moved && touch.phase != engine::TouchPhase::Stationary) back_towards_zero();
    const glm::vec2 delta = touch.delta_position;
    if (std::abs(delta.y) > std::abs(delta.x)) {
        place_side_headings();
        return;  // a vertical movement scrolls the list
    }
    // The finger's speed times the length of this frame, which keeps the drag even when touch
    // reports and frames differ in rate. For example, 20 pixels in 0.02 s during a frame of 0.01 s
    // give 10 pixels.
    const double dx_px = delta.x * engine().delta_time() / touch_seconds(touch);
    move_current_heading_and_scroll_view(static_cast<float>(dx_px) * units_per_pixel());
    place_side_headings();
}

void SwipeGestureController::move_current_heading_and_scroll_view(float dx) {
    if (dx == 0.0f) return;
    // A positive dx uncovers the left neighbour and a negative one the right; towards a side
    // without a neighbour the heading does not move.
    if (dx > 0.0f && !is_move_left_possible()) return;
    if (dx < 0.0f && !is_move_right_possible()) return;
    if (current_heading) add_delta_to_x_position(*current_heading, dx);
    if (content_scroll_view) add_delta_to_x_position(*content_scroll_view, dx);
}

float SwipeGestureController::step_towards_zero(float x) {
    // From 25 the steps are 15, 5 and 0. The last branch catches anything within 10 of zero, so
    // the heading cannot swing back and forth around it.
    if (x > back_to_zero_increment) return x - back_to_zero_increment;
    if (x < -back_to_zero_increment) return x + back_to_zero_increment;
    return 0.0f;
}

void SwipeGestureController::back_towards_zero() {
    if (current_heading) set_x_position(*current_heading, step_towards_zero(x_of(*current_heading)));
    if (content_scroll_view) set_x_position(*content_scroll_view, step_towards_zero(x_of(*content_scroll_view)));
}

void SwipeGestureController::check_for_swipe_gesture(const engine::Touch& touch) {
    const float width_px = static_cast<float>(engine().screen().width());
    // Back from canvas units to pixels, to be compared with the screen width. At 0.5 units per
    // pixel, a heading at 150 is 300 pixels out, which is 30 percent of a screen 1000 wide and
    // just not enough.
    const float heading_px = current_heading ? x_of(*current_heading) / units_per_pixel() : 0.0f;
    swipe_percent = width_px > 0.0f ? heading_px / width_px * 100.0f : 0.0f;
    const glm::vec2 delta = touch.delta_position;
    // A mainly vertical movement belongs to the list and starts no slide, however far the heading
    // already is.
    if (std::abs(delta.y) > std::abs(delta.x)) return;
    const double speed = delta.x / touch_seconds(touch);
    // Distance or speed alone is enough. The left case is tested first, so a heading beyond 30
    // percent to the right goes left even if the finger is moving back fast.
    if (swipe_percent > swipe_percent_threshold || speed > swipe_speed_threshold)
        move_left();
    else if (speed < -swipe_speed_threshold || swipe_percent < -swipe_percent_threshold)
        move_right();
    else
        return;
    // Reached for a recognised swipe even when the move itself was refused by a lock or a missing
    // neighbour.
    turn_off_context_menu();
}

// ---- Moves -----------------------------------------------------------------------------------

int SwipeGestureController::current_index() {
    InitialFoldersController* controller = folder_controller();
    if (!controller) return -1;
    if (!active_states) {
        engine::log_line("The reachable categories are not known yet; asking the browser");
        // Filled on first need; later calls use the stored list until update_headings replaces it.
        if (MainGUI* gui = main_gui()) active_states = gui->get_active_menu_states();
        if (!active_states) return -1;
    }
    const auto found = std::find(active_states->begin(), active_states->end(), controller->get_menu_state());
    // The current category can be absent, as the list holds only what the browser reported as
    // reachable.
    return found == active_states->end() ? -1 : static_cast<int>(found - active_states->begin());
}

bool SwipeGestureController::is_move_left_possible() {
    if (!left_heading) return false;
    const int i = current_index();
    // An index above 0 proves that active_states is filled, so the size is read only after that
    // test.
    return i > 0 && active_states->size() > 1;
}

bool SwipeGestureController::is_move_right_possible() {
    if (!right_heading) return false;
    const int i = current_index();
    // Read after current_index, which may have just filled the list. An unknown list counts as 0
    // and gives false.
    const int count = active_states ? static_cast<int>(active_states->size()) : 0;
    return i != -1 && i < count - 1 && count != 1;
}

void SwipeGestureController::move_left() {
    if (move_lock || !is_move_left_possible()) return;
    // Both locks are taken before the task starts, so no further drag is followed and no second
    // slide can begin beside this one.
    update_lock = true;
    move_lock = true;
    lock_vertical_scrolling();
    start_task(smoothly_finish_move_left());
}

void SwipeGestureController::move_right() {
    if (move_lock || !is_move_right_possible()) return;
    update_lock = true;
    move_lock = true;
    lock_vertical_scrolling();
    start_task(smoothly_finish_move_right());
}

engine::Task SwipeGestureController::smoothly_finish_move_left() {
    // The goal is measured once, before the slide; without a heading the loop is skipped and the
    // category still changes.
    const float w = current_heading ? width_of(*current_heading) : 0.0f;
    // The heading is held weakly and may disappear between frames, so each pass tests it again.
    while (current_heading && x_of(*current_heading) < w) {
        add_delta_to_x_position(*current_heading, slide_increment);
        if (content_scroll_view) add_delta_to_x_position(*content_scroll_view, slide_increment);
        place_side_headings();
        // Ends the slide exactly at the width. With a width of 400 and a start at 125, the steps
        // reach 365 and then 395, which is over 370 and is set to 400.
        if (std::abs(x_of(*current_heading)) > w - slide_increment) {
            set_x_position(*current_heading, w);
            break;
        }
        co_await engine::next_frame();
    }
    after_move_left();
}

engine::Task SwipeGestureController::smoothly_finish_move_right() {
    const float w = current_heading ? width_of(*current_heading) : 0.0f;
    // The mirror of the left slide: x runs down to -w, and the absolute value lets the end test
    // use the same limit.
    while (current_heading && x_of(*current_heading) > -w) {
        add_delta_to_x_position(*current_heading, -slide_increment);
        if (content_scroll_view) add_delta_to_x_position(*content_scroll_view, -slide_increment);
        place_side_headings();
        if (std::abs(x_of(*current_heading)) > w - slide_increment) {
            set_x_position(*current_heading, -w);
            break;
        }
        co_await engine::next_frame();
    }
    after_move_right();
}

void SwipeGestureController::activate_and_settle(menu_state state) {
    if (InitialFoldersController* controller = folder_controller()) controller->activate_menu(state);
    // Done after the activation, so the heading that is current by then comes to rest at 0 and the
    // list returns from the side.
    zero_heading_and_content();
}

void SwipeGestureController::after_move_left() {
    // Looked up again after the slide, because the category may have changed while it was running.
    const int i = current_index();
    const int count = active_states ? static_cast<int>(active_states->size()) : 0;
    if (i == -1 && count > 0) {
        // The current category is not in the list, so the move goes to its last entry and releases
        // the update lock itself.
        activate_and_settle(active_states->back());
        move_lock = false;
        start_task(unlock_update());
        return;
    }
    if (i <= 0 || count == 1) {
        // The category changed under the slide and has no neighbour on this side: settle where
        // we are and release both locks, so swiping never stays dead.
        zero_heading_and_content();
        move_lock = false;
        start_task(unlock_update());
        return;
    }
    activate_and_settle((*active_states)[static_cast<std::size_t>(i - 1)]);
    // The update lock is left on: the browser's rebuild for the new category releases it once the
    // list is made.
    move_lock = false;
}

void SwipeGestureController::after_move_right() {
    const int i = current_index();
    const int count = active_states ? static_cast<int>(active_states->size()) : 0;
    if (i == -1 && count > 0) {
        // Moving right from a category outside the list enters at the first entry, where moving
        // left enters at the last.
        activate_and_settle(active_states->front());
        move_lock = false;
        start_task(unlock_update());
        return;
    }
    // An empty list also ends here: the index is -1 and count - 1 is -1 as well, so nothing is
    // indexed.
    if (i >= count - 1 || count == 1) {
        zero_heading_and_content();
        move_lock = false;
        start_task(unlock_update());
        return;
    }
    // The test above leaves i at most at count - 2, so i + 1 is a valid index.
    activate_and_settle((*active_states)[static_cast<std::size_t>(i + 1)]);
    move_lock = false;
}

void SwipeGestureController::zero_heading_and_content() {
    // The side headings are not moved here; the next unlocked update places them.
    if (current_heading) set_x_position(*current_heading, 0.0f);
    if (content_scroll_view) set_x_position(*content_scroll_view, 0.0f);
}

void SwipeGestureController::turn_off_context_menu() {
    if (content_menu) content_menu->set_active(false);
}

} // namespace app
