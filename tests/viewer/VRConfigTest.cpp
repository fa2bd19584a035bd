/*
 * Runs the tasks that switch the VR device and stereo drawing one frame at a time, and checks the
 * layer's state and the moment of the follow-up action against a table. Each row gives a task, a
 * function that reads the layer as text, and the expected texts; the fixture supplies the
 * component that the task is started on. The remaining tests cover a refused device name and
 * compare the lens mesh with the radial formula, vertex by vertex.
 */
#include "app/viewer/VRConfig.h"

#include "engine/core/Engine.h"
#include "engine/core/testing.h"
#include "engine/vr/DistortionMesh.h"
#include "engine/vr/VrLayer.h"

#include <gtest/gtest.h>

using app::VRConfig;

namespace {

struct Owner : engine::Component {};

class VRConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.engine().scenes().register_scene("S", [this](engine::Scene& s) { owner = &s.create("o").add_component<Owner>(); });
        env.engine().scenes().load("S");
        // The scene's builder fills owner, and it runs in this frame rather than in load, so owner
        // is null until here.
        env.frames(1);
    }
    engine::vr::VrLayer& layer() { return engine::vr::VrLayer::of(env.engine()); }
    engine::testing::TestEngine env;
    Owner* owner { nullptr };
};

// What the layer shows and whether the follow-up ran, frame by frame after the start.
struct FrameCase {
    const char* name;
    std::function<engine::Task(std::function<void()>)> task;
    std::function<std::string(engine::vr::VrLayer&)> state;
    std::vector<std::string> states;  // at the start, then after each frame
    int action_frame;                  // the frame after which the action has run; -1: never
    friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<FrameCase> frame_cases() {
    auto stereo = [](engine::vr::VrLayer& l) { return std::string(l.stereo() ? "on" : "off"); };
    auto device = [](engine::vr::VrLayer& l) { return l.device(); };
    // Example, device_on_then_action: None at the start, Cardboard after frame 1, and the action
    // runs in frame 2. The iOS row unloads the device in frame 1, loads it again in frame 3 and
    // turns stereo on in frame 5.
    return {
        { "stereo_off_then_action", [](auto a) { return VRConfig::set_vr_device(false, a); }, stereo, { "on", "off", "off", "off" }, 2 },
        { "stereo_on_without_action", [](auto) { return VRConfig::set_vr_device(true); }, stereo, { "off", "on", "on", "on" }, -1 },
        { "device_on_then_action", [](auto a) { return VRConfig::turn_vr_device_on(a); }, device, { "None", "Cardboard", "Cardboard", "Cardboard" }, 2 },
        { "device_off", [](auto) { return VRConfig::turn_vr_device_off(); }, device, { "Cardboard", "None", "None", "None" }, -1 },
        { "ios_sequence", [](auto) { return VRConfig::turn_vr_device_on_for_iOS(); },
          [](engine::vr::VrLayer& l) { return l.device() + (l.stereo() ? "+stereo" : ""); },
          { "Cardboard", "None", "None", "Cardboard", "Cardboard", "Cardboard+stereo", "Cardboard+stereo" }, -1 },
    };
}

class VRConfigFrames : public VRConfigTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(VRConfigFrames, ActsOneFrameAfterStartingAndFollowsUpOneFrameLater) {
    const FrameCase& c = GetParam();
    // Start from the opposite of the first change.
    if (c.states[0] == "on") layer().set_stereo(true);
    // A prefix test, so a start state with "+stereo" behind the name would load the device too;
    // "on", "off" and "None" load nothing.
    if (c.states[0].rfind("Cardboard", 0) == 0) layer().load_device("Cardboard");
    int ran_after = -1;
    int frame = 0;
    // The first state is compared after this call, so starting a task must not change the layer
    // before a frame has run.
    owner->start_task(c.task([&] { ran_after = frame; }));
    for (std::size_t i = 0; i < c.states.size(); ++i) {
        SCOPED_TRACE("after frame " + std::to_string(i));
        EXPECT_EQ(c.state(layer()), c.states[i]);
        // Set before the frame runs, so an action inside that frame records its number: one that
        // runs in the second frame stores 2.
        frame = static_cast<int>(i) + 1;
        env.frames(1);
    }
    EXPECT_EQ(ran_after, c.action_frame);
}

INSTANTIATE_TEST_SUITE_P(Tasks, VRConfigFrames, ::testing::ValuesIn(frame_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VrLayer, RefusesUnknownDevices) {
    engine::testing::TestEngine env;
    auto& layer = engine::vr::VrLayer::of(env.engine());
    EXPECT_TRUE(layer.load_device("Cardboard"));
    EXPECT_FALSE(layer.load_device("Daydream"));
    // The refused name leaves the device loaded before it in place.
    EXPECT_EQ(layer.device(), "Cardboard");
}

TEST(DistortionMesh, PushesSamplesOutwardsByTheRadialModel) {
    engine::vr::VrSettings settings;
    const auto view = engine::vr::build_stereo_view(settings);
    ASSERT_EQ(view.mesh.size(), 40u * 40u);
    // 40 by 40 vertices enclose 39 by 39 cells, each of two triangles: 1521 * 6 = 9126 indices.
    EXPECT_EQ(view.indices.size(), 39u * 39u * 6u);
    EXPECT_FLOAT_EQ(view.eye_separation, 0.06f);
    const float half = std::tan(glm::radians(settings.fov_per_side));
    for (const auto& v : view.mesh) {
        const glm::vec2 screen_t = v.screen * half;
        // Both points become tangents of the viewing angle. The uv goes from 0..1 to -1..1 first,
        // and the eye's picture reaches picture_scale times further than the screen's edge.
        const glm::vec2 sample_t = (v.uv * 2.0f - 1.0f) * half * view.picture_scale;
        const float r = glm::length(screen_t);
        EXPECT_NEAR(glm::length(sample_t), engine::vr::distort_radius(r, 0.441f, 0.156f), 1e-4f);
        // A vertex in the exact centre has no direction, and normalizing it would give NaN.
        if (r > 0) {
            EXPECT_NEAR(glm::dot(glm::normalize(screen_t), glm::normalize(sample_t)), 1.0f, 1e-4f);
        }
    }
    EXPECT_GT(view.picture_scale, 1.0f);
    for (const auto& v : view.mesh) {
        EXPECT_GE(std::min(v.uv.x, v.uv.y), 0.0f);
        EXPECT_LE(std::max(v.uv.x, v.uv.y), 1.0f) << "no sample past the eye's picture";
    }
    // By hand: 0.5 * (1 + 0.11025 + 0.00975) = 0.56.
    EXPECT_FLOAT_EQ(engine::vr::distort_radius(0.5f, 0.441f, 0.156f), 0.5f * (1 + 0.441f * 0.25f + 0.156f * 0.0625f));
}

} // namespace
