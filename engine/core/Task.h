#pragma once
// C++20 coroutine tasks on the main thread.
//
// A Task is lazy and move-only: calling a coroutine function makes the frame, nothing runs.
//   - TaskScheduler::start(owner, task) (or Component::start_task) runs it at once up to its
//     first wait; from then on the scheduler resumes it once per frame when its wait is over.
//   - `co_await other_task()` runs a child task inline; the child's frame belongs to the parent.
//     A child that throws ends the parent at that point too (the failure is logged once).
// Waits: next_frame(), wait_frames(n), wait_seconds(s) (engine clock), wait_until(predicate),
// wait_signal(signal) (for engine events such as a finished HTTP transfer), or another task.
// Cancelling (owner destroyed, scene unloaded, stop_all_tasks) destroys the frame, so nothing
// after the current wait ever runs. Take coroutine parameters by value.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace engine {

class TaskScheduler;
struct TaskSlot;

class [[nodiscard]] Task {
public:
    struct promise_type {
        TaskSlot* slot { nullptr };
        std::coroutine_handle<> continuation;
        std::exception_ptr failure;  // a child's exception, rethrown in the parent that awaits it

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool valid() const { return static_cast<bool>(m_handle); }

    // Awaiting a task runs it as a child of the awaiting task (symmetric transfer).
    bool await_ready() const noexcept { return !m_handle || m_handle.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept {
        m_handle.promise().slot = parent.promise().slot;
        m_handle.promise().continuation = parent;
        return m_handle;
    }
    // A child that ended by an exception ends its parent too: the exception goes on up the chain
    // of awaiting tasks and is logged once, where it leaves the root task.
    void await_resume() const {
        if (m_handle && m_handle.promise().failure) std::rethrow_exception(m_handle.promise().failure);
    }

private:
    friend class TaskScheduler;
    explicit Task(Handle h) : m_handle(h) {}
    void reset() {
        if (m_handle) m_handle.destroy();
        m_handle = {};
    }
    Handle m_handle;
};

// One-shot event a task can wait for; fire() may be called before or after the wait begins.
class SignalState {
public:
    void fire() { m_fired = true; }
    bool fired() const { return m_fired; }

private:
    bool m_fired { false };
};
using Signal = std::shared_ptr<SignalState>;
inline Signal make_signal() { return std::make_shared<SignalState>(); }

enum class WaitKind { None, Frame, Time, Predicate, Signal };

// Scheduler-side record of one started (root) task and what it is waiting for.
struct TaskSlot {
    TaskScheduler* scheduler { nullptr };
    std::uint64_t id { 0 };
    const void* owner { nullptr };
    Task::Handle root;
    std::coroutine_handle<> leaf;  // the innermost frame that is suspended
    WaitKind wait { WaitKind::None };
    std::uint64_t resume_frame { 0 };
    double resume_time { 0.0 };
    std::function<bool()> predicate;
    Signal signal;
    int running { 0 };
    bool finished { false };
    bool cancelled { false };
};

class TaskScheduler {
public:
    TaskScheduler() = default;
    ~TaskScheduler();
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    // Runs the task up to its first wait; it then belongs to owner.
    void start(const void* owner, Task task);
    // Cancels every task of owner (see the header comment for the running one).
    void cancel_owner(const void* owner);
    void cancel_all();

    // Called once per frame by the loop: resumes every task whose wait is over.
    void tick(std::uint64_t frame, double now);

    // Frame and time the waits are measured against (the current frame's).
    std::uint64_t frame() const { return m_frame; }
    double time() const { return m_time; }
    void set_frame_time(std::uint64_t frame, double now) { m_frame = frame; m_time = now; }

    // For the idle wait: a task will be ready next frame whatever happens (frame waits, fired
    // signals, predicates that hold now); otherwise the earliest timer, if any. A predicate that
    // does not hold yet changes only when something runs: an event, a timer or another task.
    bool has_work_next_frame() const;
    std::optional<double> next_timer() const;
    std::size_t live_count() const { return m_slots.size(); }
    std::size_t live_count(const void* owner) const;

private:
    bool ready(const TaskSlot& slot) const;
    void resume(TaskSlot& slot);
    void retire_if_done(std::uint64_t id);

    std::map<std::uint64_t, std::unique_ptr<TaskSlot>> m_slots;
    std::uint64_t m_next_id { 1 };
    std::uint64_t m_frame { 0 };
    double m_time { 0.0 };
};

// ---- Awaitables -------------------------------------------------------------------------
struct WaitFrames {
    std::uint64_t frames;
    bool await_ready() const noexcept { return frames == 0; }
    void await_suspend(Task::Handle h) const;
    void await_resume() const noexcept {}
};
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const;
    void await_resume() const noexcept {}
};
struct WaitUntil {
    std::function<bool()> predicate;
    bool await_ready() const { return predicate(); }
    void await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
};
struct WaitSignal {
    Signal signal;
    bool await_ready() const noexcept { return signal->fired(); }
    void await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
};

inline WaitFrames next_frame() { return { 1 }; }
inline WaitFrames wait_frames(std::uint64_t n) { return { n }; }
inline WaitSeconds wait_seconds(double s) { return { s }; }
inline WaitUntil wait_until(std::function<bool()> predicate) { return { std::move(predicate) }; }
inline WaitSignal wait_signal(Signal signal) { return { std::move(signal) }; }

} // namespace engine
