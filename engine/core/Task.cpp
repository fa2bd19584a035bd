/*
 * Runs coroutine tasks from a map of slots keyed by id. Starting a task resumes it until a wait
 * records the suspended frame and its wake condition in the slot, and tick then resumes the slots
 * whose condition holds. A child shares its parent's slot, so one slot covers a whole chain of
 * awaited tasks. Frames are destroyed only while their slot is not running, so finishing and
 * cancelling set flags that retire_if_done acts on.
 */
#include "engine/core/Task.h"

#include "engine/core/Log.h"

#include <cassert>
#include <exception>
#include <string>
#include <vector>

namespace engine {

// A finished child jumps straight back to its parent. A finished root marks its slot, and the
// no-op handle returns control to resume().
std::coroutine_handle<> Task::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    promise_type& p = h.promise();
    if (p.continuation) return p.continuation;
    if (p.slot) p.slot->finished = true;
    return std::noop_coroutine();
}

void Task::promise_type::unhandled_exception() {
    // A child hands its failure to the parent that awaits it (rethrown there on resumption); a
    // root task ends there, and the exception stops at the task boundary.
    if (continuation) {
        failure = std::current_exception();
        return;
    }
    // Rethrowing inside the handler recovers the exception's type for the log. The coroutine then
    // reaches its final suspend, so the slot is still marked finished.
    try {
        throw;
    } catch (const std::exception& e) {
        log_error(std::string("Task ended by an exception: ") + e.what());
    } catch (...) {
        log_error("Task ended by an unknown exception");
    }
}

TaskScheduler::~TaskScheduler() { cancel_all(); }

void TaskScheduler::start(const void* owner, Task task) {
    if (!task.valid()) return;
    auto slot = std::make_unique<TaskSlot>();
    slot->scheduler = this;
    slot->id = m_next_id++;
    slot->owner = owner;
    // Takes the frame away from the Task parameter, whose destructor would otherwise destroy it.
    slot->root = std::exchange(task.m_handle, {});
    slot->leaf = slot->root;
    slot->root.promise().slot = slot.get();
    TaskSlot& ref = *slot;
    const std::uint64_t id = ref.id;
    m_slots.emplace(id, std::move(slot));
    resume(ref);
    retire_if_done(id);
}

// Clears the old wait first, because the resumed code may record its next one before control
// returns here. The running count keeps the slot from being retired meanwhile.
void TaskScheduler::resume(TaskSlot& slot) {
    slot.wait = WaitKind::None;
    slot.predicate = nullptr;
    slot.signal.reset();
    ++slot.running;
    slot.leaf.resume();
    --slot.running;
}

// A task that cancels itself is still running, so this returns early; start() or tick() calls
// again once resume() has returned.
void TaskScheduler::retire_if_done(std::uint64_t id) {
    auto it = m_slots.find(id);
    if (it == m_slots.end()) return;
    TaskSlot& slot = *it->second;
    if (slot.running > 0 || !(slot.finished || slot.cancelled)) return;
    // Leaves the map before the frame dies, so nested calls no longer find this id.
    std::unique_ptr<TaskSlot> owned = std::move(it->second);
    m_slots.erase(it);
    // Destroying the frame may run destructors that start or cancel other tasks.
    owned->root.destroy();
}

void TaskScheduler::cancel_owner(const void* owner) {
    // Ids are gathered first because retiring erases from the map being walked.
    std::vector<std::uint64_t> ids;
    for (auto& [id, slot] : m_slots)
        if (slot->owner == owner) {
            slot->cancelled = true;
            ids.push_back(id);
        }
    for (std::uint64_t id : ids) retire_if_done(id);
}

void TaskScheduler::cancel_all() {
    std::vector<std::uint64_t> ids;
    for (auto& [id, slot] : m_slots) {
        slot->cancelled = true;
        ids.push_back(id);
    }
    for (std::uint64_t id : ids) retire_if_done(id);
}

bool TaskScheduler::ready(const TaskSlot& slot) const {
    if (slot.cancelled || slot.finished || slot.running > 0) return false;
    switch (slot.wait) {
    case WaitKind::None: return false;
    case WaitKind::Frame: return m_frame >= slot.resume_frame;
    case WaitKind::Time: return m_time >= slot.resume_time;
    case WaitKind::Predicate: return slot.predicate();
    case WaitKind::Signal: return slot.signal->fired();
    }
    return false;
}

void TaskScheduler::tick(std::uint64_t frame, double now) {
    set_frame_time(frame, now);
    // Works from a snapshot: tasks started during this pass wait for a later tick, and ids retired
    // meanwhile are skipped.
    std::vector<std::uint64_t> ids;
    ids.reserve(m_slots.size());
    for (auto& [id, slot] : m_slots) ids.push_back(id);
    for (std::uint64_t id : ids) {
        auto it = m_slots.find(id);
        if (it == m_slots.end() || !ready(*it->second)) continue;
        resume(*it->second);
        retire_if_done(id);
    }
}

bool TaskScheduler::has_work_next_frame() const {
    for (const auto& [id, slot] : m_slots) {
        // Even a wait of several frames counts, since frames must keep passing for it to end.
        if (slot->wait == WaitKind::Frame) return true;
        if (slot->wait == WaitKind::Predicate && !slot->cancelled && slot->predicate()) return true;
        if (slot->wait == WaitKind::Signal && slot->signal->fired()) return true;
    }
    return false;
}

std::optional<double> TaskScheduler::next_timer() const {
    std::optional<double> earliest;
    for (const auto& [id, slot] : m_slots)
        if (slot->wait == WaitKind::Time && (!earliest || slot->resume_time < *earliest))
            earliest = slot->resume_time;
    return earliest;
}

std::size_t TaskScheduler::live_count(const void* owner) const {
    std::size_t n = 0;
    for (const auto& [id, slot] : m_slots) n += slot->owner == owner ? 1 : 0;
    return n;
}

static TaskSlot& slot_of(Task::Handle h) {
    TaskSlot* slot = h.promise().slot;
    assert(slot && "a task waited before it was started by the scheduler");
    return *slot;
}

void WaitFrames::await_suspend(Task::Handle h) const {
    TaskSlot& slot = slot_of(h);
    slot.leaf = h;
    slot.wait = WaitKind::Frame;
    // At frame 10, a wait of 1 gives 11, so the tick for frame 11 resumes it.
    slot.resume_frame = slot.scheduler->frame() + frames;
}

void WaitSeconds::await_suspend(Task::Handle h) const {
    TaskSlot& slot = slot_of(h);
    slot.leaf = h;
    slot.wait = WaitKind::Time;
    slot.resume_time = slot.scheduler->time() + seconds;
}

void WaitUntil::await_suspend(Task::Handle h) {
    TaskSlot& slot = slot_of(h);
    slot.leaf = h;
    slot.wait = WaitKind::Predicate;
    // The predicate can be moved out because await_ready has already made its only call to it.
    slot.predicate = std::move(predicate);
}

void WaitSignal::await_suspend(Task::Handle h) {
    TaskSlot& slot = slot_of(h);
    slot.leaf = h;
    slot.wait = WaitKind::Signal;
    slot.signal = signal;
}

} // namespace engine
