// Coroutine tasks: waits, ordering, and cancellation without leaks.

#include "engine/core/Engine.h"
#include "engine/core/testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Task;

// Counts live instances so a test can see that every captured object was destroyed.
struct Counted {
    // Static, so the count carries over from one test to the next unless SetUp clears it.
    static inline int live = 0;
    Counted() { ++live; }
    // Declaring the copy constructor suppresses the implicit move, so passing an instance into a
    // coroutine frame is counted as a copy and matched by a destructor call.
    Counted(const Counted&) { ++live; }
    ~Counted() { --live; }
};

// Counts live coroutine frames: one lives in each frame as a local.
struct FrameGuard {
    static inline int live = 0;
    // Counts from the moment the body reaches the declaration, so a coroutine that was created but
    // has not begun does not show up.
    FrameGuard() { ++live; }
    ~FrameGuard() { --live; }
};

// Adds nothing to Component; the tests need it only as an owner to start tasks on.
class Host : public engine::Component {};

struct TaskFixture : ::testing::Test {
    std::vector<std::string> trace;  // before env: tasks may write to it until the engine goes
    engine::testing::TestEngine env;
    Host* host = nullptr;

    void SetUp() override {
        Counted::live = 0;
        FrameGuard::live = 0;
        // host stays null until the loader runs, which is why SetUp loads the scene and runs a
        // frame. The empty scene below exists so that a test can unload this one.
        env.engine().scenes().register_scene("S", [this](engine::Scene& s) { host = &s.create("host").add_component<Host>(); });
        env.engine().scenes().register_scene("Other", [](engine::Scene&) {});
        env.engine().scenes().load("S");
        env.frames(1);
    }
    std::uint64_t frame() { return env.engine().frame_count(); }
};

TEST_F(TaskFixture, StartRunsToTheFirstWaitThenOneFramePerWait) {
    // The pointers come in as parameters because those are copied into the coroutine frame. Lambda
    // captures stay in the closure object, which must then outlive the task.
    auto task = [](std::vector<std::string>* out, engine::Engine* e) -> Task {
        out->push_back("a@" + std::to_string(e->frame_count()));
        co_await engine::next_frame();
        out->push_back("b@" + std::to_string(e->frame_count()));
        co_await engine::wait_frames(3);
        out->push_back("c@" + std::to_string(e->frame_count()));
    };
    // Taken before the start, so the expected frames are relative: with f0 = 1 the trace reads
    // a@1, b@2, c@5.
    const auto f0 = frame();
    host->start_task(task(&trace, &env.engine()));
    ASSERT_EQ(trace.size(), 1u) << "the first step runs inside start";
    env.frames(5);
    const auto n = [&](std::uint64_t k) { return std::to_string(f0 + k); };
    // The waits add up: one frame to b, then three more to c at f0 + 4. Five frames are enough for
    // the task to finish and leave the live count at zero.
    EXPECT_EQ(trace, (std::vector<std::string> { "a@" + n(0), "b@" + n(1), "c@" + n(4) }));
    EXPECT_EQ(env.engine().tasks().live_count(), 0u);
}

TEST_F(TaskFixture, WaitSecondsFollowsTheEngineClock) {
    auto task = [](std::vector<std::string>* out) -> Task {
        co_await engine::wait_seconds(12.0);
        out->push_back("done");
    };
    host->start_task(task(&trace));
    // Eleven frames of one second leave the clock short of the 12 seconds asked for; the twelfth
    // reaches it. The time is the step passed to frames, so the test does not really wait.
    env.frames(11, 1.0);
    EXPECT_TRUE(trace.empty());
    env.frames(1, 1.0);
    EXPECT_EQ(trace.size(), 1u);
}

TEST_F(TaskFixture, ChildTasksPredicatesAndSignals) {
    auto signal = engine::make_signal();
    bool flag = false;
    auto child = [](std::vector<std::string>* out) -> Task {
        co_await engine::next_frame();
        out->push_back("child");
    };
    auto parent = [child](std::vector<std::string>* out, bool* flag, engine::Signal sig) -> Task {
        co_await child(out);
        out->push_back("after child");
        // The predicate captures the pointer, not the value, so it sees the test change the flag
        // later.
        co_await engine::wait_until([flag] { return *flag; });
        out->push_back("after predicate");
        co_await engine::wait_signal(sig);
        out->push_back("after signal");
    };
    host->start_task(parent(&trace, &flag, signal));
    // More frames than the child needs, to show that the parent then stays at the predicate while
    // the flag is false.
    env.frames(3);
    EXPECT_EQ(trace, (std::vector<std::string> { "child", "after child" }));
    flag = true;
    env.frames(1);
    EXPECT_EQ(trace.back(), "after predicate");
    EXPECT_FALSE(env.engine().tasks().has_work_next_frame()) << "a task waiting on a signal lets the loop idle";
    // Firing makes the task ready to go on; the frame that follows lets it write its entry.
    signal->fire();
    env.frames(1);
    EXPECT_EQ(trace.back(), "after signal");
}

TEST_F(TaskFixture, UnloadingTheSceneMidWaitDestroysEveryFrameAndCapture) {
    auto inner = [](std::shared_ptr<Counted> c) -> Task {
        FrameGuard g;
        co_await engine::wait_seconds(100);
        (void)c;
    };
    auto outer = [inner](Counted c, std::vector<std::string>* out) -> Task {
        FrameGuard g;
        co_await inner(std::make_shared<Counted>());
        out->push_back("must not run");
        (void)c;
    };
    for (int i = 0; i < 3; ++i) host->start_task(outer(Counted {}, &trace));
    // Starting runs through the nested await up to the inner wait, so each of the three tasks
    // already has two frames alive.
    EXPECT_EQ(FrameGuard::live, 6);
    // Each task holds one instance as the outer parameter and one behind the shared pointer, which
    // makes six. The check is a lower bound, so further copies do not break it.
    EXPECT_GE(Counted::live, 6);
    // The tasks belong to a component of the old scene, so replacing the scene must end them,
    // including the inner ones that were not started on the host directly.
    env.engine().scenes().load("Other");
    env.frames(1);
    EXPECT_EQ(FrameGuard::live, 0);
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(env.engine().tasks().live_count(), 0u);
    // Runs 200 seconds, well past the 100 second wait, so a task that had survived would resume
    // and write to the trace.
    env.frames(200, 1.0);
    EXPECT_TRUE(trace.empty());
}

TEST_F(TaskFixture, StopAllTasksFromInsideATaskStopsItAtItsNextWait) {
    auto stopper = [](Host* h, std::vector<std::string>* out) -> Task {
        FrameGuard g;
        co_await engine::next_frame();
        // The caller is itself one of the tasks being stopped and is still running on its own
        // frame, so that frame cannot go away here. It ends at the next co_await, and the line
        // after this call still runs.
        h->stop_all_tasks();
        out->push_back("rest of this step still runs");
        co_await engine::next_frame();
        out->push_back("must not run");
    };
    auto sibling = [](std::vector<std::string>* out) -> Task {
        FrameGuard g;
        co_await engine::wait_frames(5);
        out->push_back("sibling must not run");
    };
    // Started first and waiting for five frames, so it is suspended when the stop comes in the
    // next frame; ten frames would be enough for it to write.
    host->start_task(sibling(&trace));
    host->start_task(stopper(host, &trace));
    env.frames(10);
    EXPECT_EQ(trace, (std::vector<std::string> { "rest of this step still runs" }));
    EXPECT_EQ(FrameGuard::live, 0);
    EXPECT_EQ(env.engine().tasks().live_count(), 0u);
}

TEST_F(TaskFixture, DestroyingTheOwnerCancelsOnlyItsTasks) {
    auto waiter = [](std::string tag, std::vector<std::string>* out) -> Task {
        co_await engine::wait_frames(2);
        out->push_back(tag);
    };
    Host& other = env.engine().scenes().active()->create("other").add_component<Host>();
    host->start_task(waiter("host", &trace));
    other.start_task(waiter("other", &trace));
    // Destruction waits for the end of the frame, but the tasks need two frames, so the owner is
    // gone before its task is due. The other host's task is unaffected and finishes.
    host->game_object().destroy();
    env.frames(3);
    EXPECT_EQ(trace, (std::vector<std::string> { "other" }));
}

TEST_F(TaskFixture, AThrowingTaskEndsWithAnErrorLine) {
    engine::LogCapture capture;
    auto thrower = []() -> Task {
        // The wait moves the throw into a later frame, out of start_task. The exception must end
        // the task and be logged without escaping from frames.
        co_await engine::next_frame();
        throw std::runtime_error("boom");
    };
    host->start_task(thrower());
    env.frames(2);
    EXPECT_TRUE(capture.contains("Task ended by an exception: boom"));
    EXPECT_EQ(env.engine().tasks().live_count(), 0u);
}

TEST_F(TaskFixture, AChildThatThrowsEndsEveryTaskAwaitingItAndIsLoggedOnce) {
    engine::LogCapture capture;
    auto failing = []() -> Task {
        co_await engine::next_frame();
        throw std::runtime_error("step failed");
    };
    auto middle = [failing](std::vector<std::string>* out) -> Task {
        FrameGuard g;
        // The exception comes out of this co_await, so the line after it is skipped and the
        // failure passes on to root, which is waiting in the same way.
        co_await failing();
        out->push_back("middle went on");
    };
    auto root = [middle](std::vector<std::string>* out) -> Task {
        FrameGuard g;
        out->push_back("root began");
        co_await middle(out);
        out->push_back("root reported success");
    };
    // Also a child that throws before its first wait, inside start.
    auto at_once = []() -> Task { throw std::runtime_error("at once"); co_return; };
    auto root_at_once = [at_once](std::vector<std::string>* out) -> Task {
        // Here the child fails while start_task is still running on the caller's stack, and the
        // failure must still be logged instead of reaching the test.
        co_await at_once();
        out->push_back("went on after an immediate failure");
    };
    host->start_task(root(&trace));
    host->start_task(root_at_once(&trace));
    env.frames(3);
    EXPECT_EQ(trace, (std::vector<std::string> { "root began" }));
    // Three tasks end through this one failure, yet only one line is written.
    EXPECT_EQ(capture.count("Task ended by an exception: step failed"), 1u);
    EXPECT_EQ(capture.count("Task ended by an exception: at once"), 1u);
    // Two failures make two entries in total, so no task along either chain logged one of its own.
    EXPECT_EQ(capture.entries().size(), 2u);
    EXPECT_EQ(FrameGuard::live, 0);
    EXPECT_EQ(env.engine().tasks().live_count(), 0u);
}

TEST_F(TaskFixture, APredicateThatDoesNotHoldLetsTheLoopIdleOneThatHoldsDoesNot) {
    bool flag = false;
    auto waiter = [](bool* flag) -> Task { co_await engine::wait_until([flag] { return *flag; }); };
    host->start_task(waiter(&flag));
    // The answer depends on the predicate's current value, not merely on a task being there. If a
    // waiting predicate counted as work, the loop could not idle.
    EXPECT_FALSE(env.engine().tasks().has_work_next_frame()) << "nothing can change the flag but an event";
    flag = true;
    // No frame has run since the flag changed, so the predicate must be evaluated by this call.
    // The next frame then resumes the task, which finishes.
    EXPECT_TRUE(env.engine().tasks().has_work_next_frame());
    env.frames(1);
    EXPECT_EQ(env.engine().tasks().live_count(), 0u);
}

} // namespace
