// Scene loading, the component call order and deferred destruction.

#include "engine/core/Engine.h"
#include "engine/core/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using engine::GameObject;
using engine::Scene;
using Journal = std::vector<std::string>;

// Writes every lifecycle call into a journal as "<tag>.<call>".
class Recorder : public engine::Component {
public:
    // The journal is held by reference and must outlive the component, which still writes to it
    // from on_disable and on_destroy.
    Recorder(Journal& journal, std::string tag) : m_journal(journal), m_tag(std::move(tag)) {}
    // Optional hook that lets a test act in the middle of a frame. It runs after the update has
    // been noted, so the journal shows the update before anything the hook causes.
    std::function<void()> on_update;

protected:
    void awake() override { note("awake"); }
    void on_enable() override { note("enable"); }
    void on_disable() override { note("disable"); }
    void start() override { note("start"); }
    void update() override {
        note("update");
        if (on_update) on_update();
    }
    void on_destroy() override { note("destroy"); }

private:
    void note(const char* what) { m_journal.push_back(m_tag + "." + what); }
    Journal& m_journal;
    std::string m_tag;
};

struct SceneFixture : ::testing::Test {
    Journal journal;  // before env: the scene writes to it while the engine goes
    engine::testing::TestEngine env;
    engine::SceneManager& scenes() { return env.engine().scenes(); }
    // On return the objects have been woken and enabled but not started. Tests that need start to
    // have run must run one more frame.
    void load(const std::string& name) {
        scenes().load(name);
        env.frames(1);  // the load happens at the end of this frame
    }
};

TEST_F(SceneFixture, LoadWakesEveryObjectBeforeAnyStartAndStartsBeforeTheFirstUpdate) {
    scenes().register_scene("A", [&](Scene& s) {
        s.create("one").add_component<Recorder>(journal, "one");
        GameObject& two = s.create("two");
        two.add_component<Recorder>(journal, "two");
        two.create_child("child").add_component<Recorder>(journal, "child");
    });
    load("A");
    // The calls go in passes over the whole scene: every awake, then every enable, with objects in
    // creation order. An awake can therefore rely on the other objects existing, though not on
    // their being enabled.
    EXPECT_EQ(journal, (Journal { "one.awake", "two.awake", "child.awake", "one.enable", "two.enable", "child.enable" }));
    journal.clear();
    // The first of these frames runs the three starts and then the three updates; the second has
    // updates alone, since start runs once.
    env.frames(2);
    EXPECT_EQ(journal, (Journal { "one.start", "two.start", "child.start", "one.update", "two.update", "child.update",
                                  "one.update", "two.update", "child.update" }));
}

TEST_F(SceneFixture, LoadingAnotherSceneDestroysTheOldOneFirst) {
    // A weak handle turns false when its object is destroyed, so the test can ask about the old
    // object without touching freed memory.
    engine::Weak<GameObject> old_object;
    scenes().register_scene("A", [&](Scene& s) {
        GameObject& o = s.create("old");
        o.add_component<Recorder>(journal, "old");
        old_object.reset(&o);
    });
    scenes().register_scene("B", [&](Scene& s) { s.create("new").add_component<Recorder>(journal, "new"); });
    load("A");
    // Gets the old object's start out of the way, so the journal checked below begins with a plain
    // update.
    env.frames(1);
    journal.clear();
    scenes().load("B");
    EXPECT_TRUE(old_object) << "the load waits for the end of the frame";
    env.frames(1);
    EXPECT_FALSE(old_object);
    // The old scene still gets its update in the frame that replaces it. Its objects are then
    // disabled and destroyed before the new scene's first awake, so the two never overlap.
    EXPECT_EQ(journal, (Journal { "old.update", "old.disable", "old.destroy", "new.awake", "new.enable" }));
    EXPECT_EQ(scenes().active_name(), "B");
}

TEST_F(SceneFixture, UnknownSceneIsRefusedWithALogLine) {
    engine::LogCapture capture;
    // The refusal is the return value of the call itself; no frame has to run first.
    EXPECT_FALSE(scenes().load("Nowhere"));
    EXPECT_TRUE(capture.contains_prefix("Scene 'Nowhere'"));
}

TEST_F(SceneFixture, DestroyIsDeferredToTheEndOfTheFrame) {
    GameObject* doomed = nullptr;
    bool seen_in_same_frame = false;
    scenes().register_scene("A", [&](Scene& s) {
        doomed = &s.create("doomed");
        doomed->add_component<Recorder>(journal, "doomed");
        auto& killer = s.create("killer").add_component<Recorder>(journal, "killer");
        killer.on_update = [&] {
            // From the second frame on the object is gone and the pointer dangles. Looking it up
            // by name first keeps the hook from using it.
            if (!s.find("doomed")) return;
            doomed->destroy();
            // Still found right after destroy, because the call only marks the object until the
            // frame ends.
            seen_in_same_frame = s.find("doomed") != nullptr;
        };
    });
    load("A");
    // Taken while the object is alive; after the next frame the raw pointer may no longer be used.
    engine::Weak<GameObject> handle(doomed);
    env.frames(1);
    EXPECT_TRUE(seen_in_same_frame);
    EXPECT_FALSE(handle);
    EXPECT_EQ(scenes().active()->find("doomed"), nullptr);
    journal.clear();
    env.frames(1);
    // The destroyed object gets no further calls, while the other one carries on.
    EXPECT_EQ(journal, (Journal { "killer.update" }));
}

TEST_F(SceneFixture, ComponentAddedAtRunTimeWakesAtOnceAndStartsNextFrame) {
    Scene* scene = nullptr;
    // The scene starts empty and only its address is kept, so the test can add objects after
    // loading is over.
    scenes().register_scene("A", [&](Scene& s) { scene = &s; });
    load("A");
    scene->create("late").add_component<Recorder>(journal, "late");
    // No frame has run since the component was added: awake and enable happen inside
    // add_component. Start waits for the next frame, where it comes just before the first update.
    EXPECT_EQ(journal, (Journal { "late.awake", "late.enable" }));
    env.frames(1);
    EXPECT_EQ(journal, (Journal { "late.awake", "late.enable", "late.start", "late.update" }));
}

TEST_F(SceneFixture, InactiveObjectsAreNotUpdatedFoundOrWokenUntilActivated) {
    GameObject* parent = nullptr;
    scenes().register_scene("A", [&](Scene& s) {
        parent = &s.create("parent");
        parent->create_child("kid").add_component<Recorder>(journal, "kid");
        // Switched off while the scene is still being built, so the child's component is not woken
        // by the load. Being under an inactive parent is enough; the child itself was never
        // switched off.
        parent->set_active(false);
    });
    load("A");
    env.frames(1);
    EXPECT_TRUE(journal.empty());
    // find passes over inactive objects, while find_any also returns them.
    EXPECT_EQ(scenes().active()->find("kid"), nullptr);
    EXPECT_NE(scenes().active()->find_any("parent/kid"), nullptr);
    parent->set_active(true);
    env.frames(1);
    // No frame follows, so the disable at the end of the journal must come from inside set_active.
    parent->set_active(false);
    EXPECT_EQ(journal, (Journal { "kid.awake", "kid.enable", "kid.start", "kid.update", "kid.disable" }));
}

// A component whose on_enable / on_disable adds components and children to its own object,
// enough of them to move the object's lists while they are being walked.
class Grower : public engine::Component {
public:
    Grower(Journal& journal, int adds) : m_journal(journal), m_adds(adds) {}

protected:
    void on_enable() override { grow("enable"); }
    void on_disable() override { grow("disable"); }

private:
    // Adds m_adds recorders to the object itself and as many children with one recorder each. The
    // tag carries the phase, so entries such as enable-added.enable and disable-child.awake can be
    // counted apart.
    void grow(const std::string& when) {
        for (int i = 0; i < m_adds; ++i) {
            game_object().add_component<Recorder>(m_journal, when + "-added");
            game_object().create_child(when + "-child").add_component<Recorder>(m_journal, when + "-child");
        }
    }
    Journal& m_journal;
    int m_adds;
};

TEST_F(SceneFixture, ComponentsAddedWhileAnObjectTurnsOnOrOffAreSafeAndCalledOnce) {
    GameObject* parent = nullptr;
    GameObject* holder = nullptr;
    scenes().register_scene("A", [&](Scene& s) {
        parent = &s.create("parent");
        holder = &parent->create_child("holder");
        // With a count of 0 this one adds nothing; the growth comes from the component added after
        // the load.
        holder->add_component<Grower>(journal, 0);
        holder->add_component<Recorder>(journal, "first");
        parent->set_active(false);
    });
    load("A");
    // The holder is inactive through its parent, so on_enable does not run yet. It runs when the
    // parent is switched on, in the middle of the walk over the holder's components.
    holder->add_component<Grower>(journal, 40);
    journal.clear();
    parent->set_active(true);
    // The existing recorder is enabled once; each added one wakes and is enabled once, on its own.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "first.enable"), 1);
    // A count of 80 would mean that the walk also enabled the components added during it, on top
    // of their own enabling; 0 would mean that they were missed.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "enable-added.enable"), 40);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "enable-child.enable"), 40);
    journal.clear();
    parent->set_active(false);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "first.disable"), 1);
    // The 40 recorders added on the way up are now ordinary components and each is disabled once.
    // The 40 added on the way down join an object that is already off, so they are neither woken
    // nor enabled.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "enable-added.disable"), 40);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "disable-added.enable"), 0) << "added to an inactive object";
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "disable-added.awake"), 0);
}

TEST_F(SceneFixture, FindByPathAndComponentsInChildren) {
    scenes().register_scene("A", [&](Scene& s) {
        GameObject& canvas = s.create("Canvas");
        GameObject& panel = canvas.create_child("Panel");
        panel.create_child("ErrorMsg").add_component<Recorder>(journal, "msg");
    });
    load("A");
    Scene& s = *scenes().active();
    ASSERT_NE(s.find("Canvas/Panel/ErrorMsg"), nullptr);
    // A bare name matches at any depth, but a name with a slash is followed from a root object.
    EXPECT_EQ(s.find("ErrorMsg"), s.find("Canvas/Panel/ErrorMsg"));
    EXPECT_EQ(s.find("ErrorMsg")->path(), "Canvas/Panel/ErrorMsg");
    EXPECT_EQ(s.find("Panel/ErrorMsg"), nullptr) << "a path starts at a root";
    EXPECT_NE(s.find("Canvas")->get_component_in_children<Recorder>(), nullptr);
    // Switching off the panel also hides the message below it from the plain search. Passing true
    // makes the search include inactive objects.
    s.find("Canvas/Panel")->set_active(false);
    EXPECT_EQ(s.find("Canvas")->get_component_in_children<Recorder>(), nullptr);
    EXPECT_NE(s.find("Canvas")->get_component_in_children<Recorder>(true), nullptr);
}

// A component that can be cloned and that points at a sibling object of its template.
class Pointer : public engine::Cloneable<Pointer> {
public:
    engine::Weak<GameObject> target;
    int value { 0 };
    // After copying, the target still points at the template's child. The map translates it to the
    // matching object in the copy; without this step the copy would act on the template.
    void remap(const engine::CloneMap& map) override { target.reset(map.object(target.get())); }
};

TEST_F(SceneFixture, InstantiateCopiesTheTreeAndRemapsReferencesIntoTheCopy) {
    GameObject* prototype = nullptr;
    scenes().register_scene("A", [&](Scene& s) {
        prototype = &s.create("Template");
        GameObject& label = prototype->create_child("Label");
        auto& p = prototype->add_component<Pointer>();
        p.target.reset(&label);
        p.value = 7;
        // The template stays inactive, so the copy has to be switched on separately.
        prototype->set_active(false);
    });
    load("A");
    GameObject& copy = scenes().active()->instantiate(*prototype);
    copy.set_active(true);
    auto* pointer = copy.get_component<Pointer>();
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(pointer->value, 7);
    EXPECT_EQ(pointer->target.get(), copy.find_child("Label"));
    // Both trees have a child named Label, so comparing addresses is what tells them apart.
    EXPECT_NE(pointer->target.get(), prototype->find_child("Label"));
}

TEST_F(SceneFixture, ReparentingKeepsTheWorldPoseWhenAsked) {
    Scene* scene = nullptr;
    scenes().register_scene("A", [&](Scene& s) { scene = &s; });
    load("A");
    GameObject& parent = scene->create("parent");
    parent.transform().set_local_position({ 10, 0, 0 });
    parent.transform().set_local_euler_angles({ 0, 90, 0 });
    GameObject& child = scene->create("child");
    child.transform().set_local_position({ 1, 2, 3 });
    // With true the world position stays (1, 2, 3) and the local one is recomputed. Relative to
    // the parent at (10, 0, 0), turned 90 degrees about Y, it becomes (-3, 2, -9).
    child.set_parent(&parent, true);
    const glm::vec3 p = child.transform().position();
    EXPECT_NEAR(p.x, 1, 1e-4);
    EXPECT_NEAR(p.y, 2, 1e-4);
    EXPECT_NEAR(p.z, 3, 1e-4);
    GameObject& other = scene->create("other");
    other.transform().set_local_position({ 1, 0, 0 });
    // With false the local position stays (1, 0, 0) and the world position follows the parent:
    // (10, 0, 0) plus (0, 0, -1) gives (10, 0, -1).
    other.set_parent(&parent, false);
    const glm::vec3 q = other.transform().position();  // (1,0,0) turned 90 degrees about Y is (0,0,-1)
    EXPECT_NEAR(q.x, 10, 1e-4);
    EXPECT_NEAR(q.z, -1, 1e-4);
}

} // namespace

namespace {

TEST(TransformRotate, SelfAxesFollowTheObjectWorldAxesDoNot) {
    engine::testing::TestEngine env;
    // Built directly on the engine instead of through the scene manager. Declared after env, it is
    // destroyed first, while the engine still exists.
    engine::Scene scene(env.engine(), "T");
    engine::Transform& a = scene.create("a").transform();
    engine::Transform& b = scene.create("b").transform();
    // Both objects start out facing +X, so the different results come from the choice of space
    // alone.
    a.set_euler_angles({ 0, 90, 0 });
    b.set_euler_angles({ 0, 90, 0 });
    a.rotate({ 1, 0, 0 }, 90, engine::Space::Self);   // about its own X, which points to world -Z
    b.rotate({ 1, 0, 0 }, 90, engine::Space::World);  // about world X
    const glm::vec3 fa = a.forward();
    const glm::vec3 fb = b.forward();
    EXPECT_NEAR(fa.y, -1, 1e-4);  // pitched down
    EXPECT_NEAR(fb.x, 1, 1e-4);   // still facing +X: a world-X turn only rolls it
    // Forward alone would not show that the turn happened, since it lies on the axis. Up does: +Y
    // turned 90 degrees about X ends at +Z.
    EXPECT_NEAR(b.up().z, 1, 1e-4);
}

} // namespace
