#pragma once
// The window renderer: an SDL2 window with a GL 3.3 core context, Dear ImGui's context and its
// SDL2/OpenGL3 backends, and the event pump. Made by attach_renderer; lives with the engine.
// The only file set that includes SDL, GL and the ImGui backends.

#include "engine/gfx/ImGuiContextOwner.h"
#include "engine/gfx/Renderer.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace engine::gfx {

class PixelBuffer;

class GlRenderer final : public Renderer {
public:
    // Opens the window at the screen's size (scaled down to fit the display).
    static std::expected<std::shared_ptr<GlRenderer>, std::string> open(Engine& engine, const std::string& title);
    ~GlRenderer() override;

    std::string_view name() const override { return "gl"; }
    void pump_events() override;
    void render_frame() override;
    void rebuild_fonts() override;
    void upload(Texture& texture) override;
    std::uint64_t gui_texture_id(Texture& texture) override;
    int max_texture_size() const override { return m_max_texture_size; }
    void finish() override;

    struct Impl;
    explicit GlRenderer(Engine& engine);  // use open()

private:
    void prepare_frame_target(int width, int height);
    void present(unsigned texture, int width, int height);
    static void release_font_pixels();
    static void set_present_sampling();
    void toggle_fullscreen();
    void draw_world_panels();
    void draw_panels_in_eye(const glm::mat4& proj_view);
    void draw_views(int width, int height);
    void upload_sky(const Material& sky);
    struct FaceUpload {
        const std::uint8_t* data { nullptr };
        glm::ivec2 size { 0 };
        unsigned name { 0 };   // 0: a new name is made
        bool reused { false }; // the name has storage of this size already
        PixelBuffer* discard { nullptr };  // whose memory goes once the upload has copied it
        bool uploaded { false };
    };
    std::size_t parallel_uploads(const std::vector<glm::ivec2>& sizes) const;
    void add_upload_contexts(std::size_t count);
    void upload_faces(std::vector<FaceUpload>& uploads);
    static void set_sampling(const Texture& texture);
    void start_early_uploads();
    void finish_early_uploads();
    bool adopt_early_upload(Texture& texture);
    void warm_up_sky_program();
    void draw_eye(const Camera& camera, const Material* sky, int x, int y, int width, int height,
                  float vertical_fov, glm::vec3 eye_offset);
    void draw_stereo(const Camera& camera, const Material* sky, int width, int height);
    void write_screenshot(const std::filesystem::path& path, int width, int height);

    std::unique_ptr<Impl> m_impl;
    ImGuiContextOwner m_imgui;
    int m_max_texture_size { 4096 };
};

} // namespace engine::gfx
