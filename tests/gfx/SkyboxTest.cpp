/*
 * Checks the mapping between cube faces and directions, the texture slots of the skybox material,
 * how long a skybox lives, and the camera's projection. The geometry and projection cases are pure
 * arithmetic and need no engine. The fixture cases load a scene, hand a six-texture material to
 * the engine's RenderSettings and run a frame, so that a scene change or an upload takes effect
 * before the checks. Ownership is the point of those cases: the test keeps only weak pointers, so
 * the settings decide when material and textures die.
 */
#include "GfxTestImages.h"

#include "engine/core/Engine.h"
#include "engine/core/testing.h"
#include "engine/gfx/Camera.h"
#include "engine/gfx/CubeFaces.h"
#include "engine/gfx/Material.h"
#include "engine/gfx/NullRenderer.h"
#include "engine/gfx/RenderSettings.h"
#include "engine/gfx/RendererSetup.h"
#include "engine/gfx/Shader.h"

#include <gtest/gtest.h>
#include <imgui.h>

using namespace engine::gfx;

namespace {

// The samples stay off 0 and 1, where a point lies on two faces and either slot would be a fair
// answer. The outer values also expose a mirrored axis: u = 0.1 would come back as 0.9.
TEST(CubeFaces, EveryPointOfEveryFaceMapsBackToItself) {
    for (const CubeSideFrame& frame : cube_side_frames)
        for (float u : { 0.1f, 0.5f, 0.9f })
            for (float v : { 0.2f, 0.5f, 0.8f }) {
                SCOPED_TRACE(std::string(frame.slot) + " u=" + std::to_string(u) + " v=" + std::to_string(v));
                // The factor 3 takes the point off the cube's surface: the hit must depend on the
                // direction alone, not on its length.
                const CubeHit hit = cube_hit(cube_face_direction(frame, u, v) * 3.0f);
                EXPECT_EQ(hit.frame.slot, frame.slot);
                EXPECT_NEAR(hit.u, u, 1e-5);
                EXPECT_NEAR(hit.v, v, 1e-5);
            }
}

// Adjacent faces share their edges: the documented orientation of the up and down faces.
TEST(CubeFaces, UpAndDownFacesMeetTheSidesAlongTheirEdges) {
    struct Edge {
        const char* a;
        float au, av;
        const char* b;
        float bu, bv;
    };
    // Each row names one point of a shared edge as both faces see it, with v growing downwards.
    // Where the faces run in opposite senses u is mirrored: 0.3 on the top edge of up is 1 - 0.3 =
    // 0.7 on the back face.
    const Edge edges[] = {
        { "_UpTex", 0.3f, 1.0f, "_FrontTex", 0.3f, 0.0f },    // up's bottom edge = front's top edge
        { "_DownTex", 0.3f, 0.0f, "_FrontTex", 0.3f, 1.0f },  // down's top edge = front's bottom edge
        { "_UpTex", 0.3f, 0.0f, "_BackTex", 0.7f, 0.0f },
        { "_DownTex", 0.3f, 1.0f, "_BackTex", 0.7f, 1.0f },
        { "_UpTex", 1.0f, 0.3f, "_LeftTex", 0.7f, 0.0f },     // +X side
        { "_UpTex", 0.0f, 0.3f, "_RightTex", 0.3f, 0.0f },    // -X side
        { "_FrontTex", 1.0f, 0.4f, "_LeftTex", 0.0f, 0.4f },  // walls join left to right
        { "_LeftTex", 1.0f, 0.4f, "_BackTex", 0.0f, 0.4f },
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(std::string(e.a) + " / " + e.b);
        const glm::vec3 a = cube_face_direction(*cube_side_for_slot(e.a), e.au, e.av);
        const glm::vec3 b = cube_face_direction(*cube_side_for_slot(e.b), e.bu, e.bv);
        // The vectors are compared as returned, so the two faces must agree in length as well as
        // in direction.
        EXPECT_NEAR(glm::distance(a, b), 0.0f, 1e-5f);
    }
}

TEST(Material, BindsOnlyTheSkyboxShaderSlots) {
    const Shader* shader = Shader::find("Mobile/Skybox");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(Shader::find("Mobile/Unknown"), nullptr);
    EXPECT_EQ(shader->slots().size(), 6u);
    Material material(shader);
    auto texture = std::make_shared<Texture>();
    for (const char* slot : { "_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex" }) {
        SCOPED_TRACE(slot);
        EXPECT_TRUE(material.set_texture(slot, texture));
        EXPECT_EQ(material.get_texture(slot), texture);
    }
    // A slot the shader does not have is refused and leaves nothing behind, so the lookup after it
    // gives null.
    EXPECT_FALSE(material.set_texture("_MainTex", texture));
    EXPECT_EQ(material.get_texture("_MainTex"), nullptr);
}

class RenderFixture : public ::testing::Test {
protected:
    // Each test starts in scene A with one frame already run. B is empty and is there only to be
    // switched to.
    void SetUp() override {
        env.engine().scenes().register_scene("A", [](engine::Scene& s) { s.create("Main Camera").add_component<Camera>(); });
        env.engine().scenes().register_scene("B", [](engine::Scene&) {});
        env.engine().scenes().load("A");
        env.frames(1);
    }
    // Builds a material with a size by size picture in every face slot. The material is left as
    // the only owner of its textures, so dropping it frees them too.
    std::shared_ptr<Material> skybox_of(int size) {
        auto material = std::make_shared<Material>(Shader::find(skybox_shader_name));
        for (const CubeSideFrame& f : cube_side_frames) {
            auto t = std::make_shared<Texture>();
            t->load_image(gfx_test::png(size, size));
            material->set_texture(f.slot, t);
        }
        return material;
    }
    engine::testing::TestEngine env;
};

TEST_F(RenderFixture, SkyboxGoesWithTheSceneThatSetIt) {
    auto& settings = RenderSettings::of(env.engine());
    std::weak_ptr<Material> weak;
    {
        // The local pointer ends with this block. From then on the settings hold the only strong
        // reference, which is what makes the expiry check below meaningful.
        auto material = skybox_of(2);
        weak = material;
        settings.set_skybox(material);
    }
    EXPECT_NE(settings.skybox(), nullptr);
    env.engine().scenes().load("B");
    env.frames(1);
    EXPECT_EQ(settings.skybox(), nullptr);
    EXPECT_TRUE(weak.expired());  // and its textures with it
}

TEST_F(RenderFixture, NullRendererUploadsSizesOnlyAndCountsLiveTextures) {
    auto attached = attach_renderer(env.engine(), gfx_test::renderer_options(true));
    ASSERT_TRUE(attached);
    Renderer& renderer = **attached;
    EXPECT_EQ(renderer.name(), "null");
    std::weak_ptr<Texture> front;
    {
        auto material = skybox_of(16);
        front = material->get_texture("_FrontTex");
        RenderSettings::of(env.engine()).set_skybox(material);
    }
    env.frames(1);
    // One frame uploads all six faces of a skybox in use, one texture for each slot.
    EXPECT_EQ(renderer.live_texture_count(), 6);
    ASSERT_FALSE(front.expired());
    EXPECT_EQ(front.lock()->width(), 16);
    EXPECT_EQ(front.lock()->pixels(), nullptr);  // the CPU copy went back after the upload
    // Having no pixels left must not be taken for a texture that still waits for its upload.
    EXPECT_FALSE(renderer.needs_upload(*front.lock()));
    RenderSettings::of(env.engine()).set_skybox(nullptr);
    // Clearing the skybox drops the last owner, and the count falls at once, with no frame run in
    // between.
    EXPECT_EQ(renderer.live_texture_count(), 0);
}

// The GUI pass runs inside the null renderer's ImGui frame, at the screen's size.
struct GuiProbe : engine::Component {
    int calls { 0 };
    ImVec2 display {};
    float text_width { 0 };
    void on_gui() override {
        ++calls;
        display = ImGui::GetIO().DisplaySize;
        // Measuring needs a current ImGui context with a font, so this fails if on_gui is called
        // outside a frame.
        text_width = ImGui::CalcTextSize("measure me").x;
    }
};

TEST_F(RenderFixture, NullRendererRunsTheGuiPassWithMeasurableText) {
    ASSERT_TRUE(attach_renderer(env.engine(), gfx_test::renderer_options(true)));
    auto& probe = env.engine().scenes().active()->create("probe").add_component<GuiProbe>();
    env.frames(2);
    EXPECT_EQ(probe.calls, 2);
    EXPECT_EQ(probe.display.x, static_cast<float>(env.engine().screen().width()));
    EXPECT_EQ(probe.display.y, static_cast<float>(env.engine().screen().height()));
    // A loose lower bound: it shows that a real font is measured without tying the test to its
    // exact widths.
    EXPECT_GT(probe.text_width, 20.0f);
}

// Left-handed view space: +Z is forward, +X right and +Y up.
TEST(Camera, ProjectsItsForwardToTheCentreAndRightToTheRight) {
    const glm::mat4 p = perspective_lh(60.0f, 2.0f, 0.1f, 10.0f);
    auto ndc = [&](glm::vec3 v) {
        glm::vec4 c = p * glm::vec4(v, 1.0f);
        return glm::vec3(c) / c.w;
    };
    EXPECT_NEAR(ndc({ 0, 0, 1 }).x, 0.0f, 1e-6f);
    EXPECT_GT(ndc({ 0.1f, 0, 1 }).x, 0.0f);
    EXPECT_GT(ndc({ 0, 0.1f, 1 }).y, 0.0f);
    // The 60 degrees are the full vertical angle, so a point 30 degrees up, at y = tan(30) = 0.577
    // for z = 1, lands on the top edge, y = 1.
    EXPECT_NEAR(ndc({ 0, std::tan(glm::radians(30.0f)), 1 }).y, 1.0f, 1e-5f);
    // The near plane maps to depth -1, as in OpenGL's clip range of -1 to 1.
    EXPECT_NEAR(ndc({ 0, 0, 0.1f }).z, -1.0f, 1e-5f);
}

} // namespace
