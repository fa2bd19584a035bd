// The one file that speaks SDL video, OpenGL and the ImGui backends.
#include "engine/gfx/GlRenderer.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/WorldPanels.h"
#include "engine/gfx/Camera.h"
#include "engine/gfx/CubeFaces.h"
#include "engine/gfx/GlShaderSources.h"
#include "engine/gfx/ImageWorkers.h"
#include "engine/gfx/Material.h"
#include "engine/gfx/Reticle.h"
#include "engine/gfx/SdlShell.h"
#include "engine/platform/Files.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstring>
#include <vector>

namespace engine::gfx {

namespace {

// ---- Owners of SDL and GL resources ---------------------------------------------------------
struct SdlVideo {
    bool ok { SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 };
    ~SdlVideo() {
        if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};
struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct ContextDeleter {
    void operator()(void* c) const { SDL_GL_DeleteContext(c); }
};

// A GL object name and the call that deletes it. Move-only.
class GlName {
public:
    using Deleter = void (*)(GLuint);
    GlName() = default;
    GlName(GLuint name, Deleter deleter) : m_name(name), m_deleter(deleter) {}
    GlName(GlName&& o) noexcept : m_name(std::exchange(o.m_name, 0)), m_deleter(o.m_deleter) {}
    GlName& operator=(GlName&& o) noexcept {
        if (this != &o) {
            reset();
            m_name = std::exchange(o.m_name, 0);
            m_deleter = o.m_deleter;
        }
        return *this;
    }
    ~GlName() { reset(); }
    GLuint get() const { return m_name; }
    void forget() { m_name = 0; }
    void reset() {
        if (m_name && m_deleter) m_deleter(m_name);
        m_name = 0;
    }

private:
    GLuint m_name { 0 };
    Deleter m_deleter { nullptr };
};

GlName make_buffer() {
    GLuint n = 0;
    glGenBuffers(1, &n);
    return { n, [](GLuint x) { glDeleteBuffers(1, &x); } };
}
GlName make_vertex_array() {
    GLuint n = 0;
    glGenVertexArrays(1, &n);
    return { n, [](GLuint x) { glDeleteVertexArrays(1, &x); } };
}
GlName make_texture_name() {
    GLuint n = 0;
    glGenTextures(1, &n);
    return { n, [](GLuint x) { glDeleteTextures(1, &x); } };
}
GlName make_renderbuffer() {
    GLuint n = 0;
    glGenRenderbuffers(1, &n);
    return { n, [](GLuint x) { glDeleteRenderbuffers(1, &x); } };
}
GlName make_framebuffer() {
    GLuint n = 0;
    glGenFramebuffers(1, &n);
    return { n, [](GLuint x) { glDeleteFramebuffers(1, &x); } };
}

// GL names of face-sized textures whose owner went, kept with their storage to be filled again:
// the driver then never frees and allocates those blocks at every step, which left holes that
// its heap grew around. At most one view's faces are kept.
struct GlTexturePool {
    static constexpr std::size_t max_idle = 6;
    static constexpr int min_side = 512;  // smaller textures are not worth keeping
    struct Idle {
        glm::ivec2 size;
        GlName name;
    };
    std::vector<Idle> idle;

    GlName take(glm::ivec2 size) {
        for (auto it = idle.begin(); it != idle.end(); ++it)
            if (it->size == size) {
                GlName name = std::move(it->name);
                idle.erase(it);
                return name;
            }
        return {};
    }
    void give(glm::ivec2 size, GlName name) {
        if (size.x < min_side || size.y < min_side || idle.size() >= max_idle) return;  // name deleted here
        idle.push_back({ size, std::move(name) });
    }
};

// A texture's GL copy; deletes its name (or hands it to the pool) only while the context exists.
class GlTexture final : public CountedGpuTexture {
public:
    GlTexture(std::shared_ptr<int> counter, std::shared_ptr<bool> context_alive, std::shared_ptr<GlTexturePool> pool,
              GlName name, glm::ivec2 size)
        : CountedGpuTexture(std::move(counter)), m_alive(std::move(context_alive)), m_pool(std::move(pool)),
          m_name(std::move(name)), m_size(size) {}
    ~GlTexture() override {
        if (!*m_alive) {
            m_name.forget();  // the context is gone, and its names with it
            return;
        }
        if (m_pool) m_pool->give(m_size, std::move(m_name));
    }
    GLuint name() const { return m_name.get(); }
    std::uint64_t id() const override { return m_name.get(); }

private:
    std::shared_ptr<bool> m_alive;
    std::shared_ptr<GlTexturePool> m_pool;
    GlName m_name;
    glm::ivec2 m_size;
};

// ---- Shaders ----------------------------------------------------------------------------
GLuint compile(GLenum kind, const char* source, std::string& error) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = log;
    }
    return shader;
}

std::expected<GlName, std::string> make_program(const char* vs, const char* fs) {
    std::string error;
    GLuint v = compile(GL_VERTEX_SHADER, vs, error);
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, error);
    GLuint program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    GlName name(program, [](GLuint x) { glDeleteProgram(x); });
    if (!ok || !error.empty()) return std::unexpected("shader program failed: " + error);
    return name;
}

struct Vertex {
    glm::vec3 pos;
    glm::vec2 uv;
};

// The cube's 36 vertices, six per side in cube_side_frames order; uv (0, 0) is the image's
// first row, which is what the texture upload puts at t = 0.
std::vector<Vertex> skybox_vertices() {
    std::vector<Vertex> out;
    for (const CubeSideFrame& f : cube_side_frames) {
        auto corner = [&](float u, float v) { return Vertex { cube_face_direction(f, u, v), { u, v } }; };
        const Vertex a = corner(0, 0), b = corner(1, 0), c = corner(1, 1), d = corner(0, 1);
        for (const Vertex& x : { a, b, c, a, c, d }) out.push_back(x);
    }
    return out;
}

void bind_vertex_layout() {
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
}

// FNV-1a over a draw list's vertices, indices and commands: equal lists draw equal pictures.
std::uint64_t draw_list_digest(const ImDrawList& list) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    };
    mix(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    mix(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        mix(&cmd.ClipRect, sizeof cmd.ClipRect);
        mix(&cmd.TextureId, sizeof cmd.TextureId);
        mix(&cmd.ElemCount, sizeof cmd.ElemCount);
    }
    return h == 0 ? 1 : h;
}

glm::mat4 rotation_only(glm::mat4 view) {
    view[3] = glm::vec4(0, 0, 0, 1);
    return view;
}

} // namespace

// ---- State ----------------------------------------------------------------------------------
struct GlRenderer::Impl {
    SdlVideo video;
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    std::unique_ptr<void, ContextDeleter> context;
    // Share the window context's objects: a new view's faces are uploaded through them on
    // threads of their own while this one gets the skybox program ready to draw. One at first,
    // more made when several faces go up at once; none: upload in turn on this thread.
    std::vector<std::unique_ptr<void, ContextDeleter>> upload_contexts;
    // Immutable storage (GL 4.2) is allocated without the lock that plain glTexImage2D holds
    // over every context of the group: uploads through several contexts then run side by side.
    bool texture_storage { false };
    bool sky_program_warm { false };
    // The faces a start preloaded (decoded while the window opened) go up through the upload
    // context as soon as it exists; a texture that holds the same pixels takes the name.
    struct EarlyUpload {
        std::weak_ptr<PixelBuffer> pixels;  // expired: whoever held the image let it go
        const std::uint8_t* data { nullptr };
        glm::ivec2 size { 0 };
        GLuint name { 0 };
    };
    std::vector<EarlyUpload> early_uploads;  // written by early_uploader until it is joined
    std::thread early_uploader;
    std::shared_ptr<bool> context_alive { std::make_shared<bool>(true) };
    std::shared_ptr<GlTexturePool> texture_pool { std::make_shared<GlTexturePool>() };
    bool imgui_backends { false };
    bool gui_objects { false };  // the GUI backend's program and font texture are made
    bool fit_to_display { true };
    GlName textured_program, colour_program, panel_program;
    // One picture per world panel of the frame, reused while the sizes stay.
    struct PanelPicture {
        GlName fbo, colour;
        glm::ivec2 size { 0 };
        std::uint64_t drawn { 0 };  // digest of the draw list it holds
    };
    std::vector<PanelPicture> panel_pictures;
    std::vector<WorldPanel> panels;  // this frame's, drawn into both eyes
    GlName panel_vao, panel_vbo;
    GlName present_vao, present_vbo;  // the quad the frame's picture is drawn onto the window with
    GlName sky_vao, sky_vbo;
    GlName reticle_vao, reticle_vbo;
    GlName mesh_vao, mesh_vbo, mesh_ibo;
    // The lens mesh the GL buffers hold now, kept to see when a new one is assigned.
    std::vector<DistortionVertex> mesh_built_from;
    std::vector<std::uint32_t> mesh_indices_built_from;
    std::size_t mesh_index_count { 0 };
    GlName eye_fbo, eye_colour;
    // Every frame is drawn here, then copied to the window: the screenshot reads this, and
    // windows whose surface does not follow a resize (the offscreen driver) still show it all.
    GlName frame_fbo, frame_colour;
    int frame_w { 0 }, frame_h { 0 };
    int eye_w { 0 }, eye_h { 0 };
    // When the last frame was shown: frames are paced to 60 a second where swapping does not
    // wait for the display (Xvfb, the offscreen driver), so an idle viewer does not spin.
    std::chrono::steady_clock::time_point last_present {};
};

GlRenderer::GlRenderer(Engine& engine) : Renderer(engine), m_impl(std::make_unique<Impl>()) {}

GlRenderer::~GlRenderer() {
    finish_early_uploads();
    for (const Impl::EarlyUpload& early : m_impl->early_uploads) glDeleteTextures(1, &early.name);
    if (m_impl->imgui_backends) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
    }
    m_impl->texture_pool->idle.clear();  // their names go while the context still exists
    *m_impl->context_alive = false;
}

namespace {
// The window size for a screen shape: scaled down, keeping the shape, to fit the display.
std::pair<int, int> fitted_size(int width, int height, bool fit) {
    SDL_Rect bounds;
    if (!fit || SDL_GetDisplayUsableBounds(0, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) return { width, height };
    const double scale = std::min({ 1.0, 0.95 * bounds.w / width, 0.95 * bounds.h / height });
    return { std::max(1, static_cast<int>(width * scale)), std::max(1, static_cast<int>(height * scale)) };
}
} // namespace

std::expected<std::shared_ptr<GlRenderer>, std::string> GlRenderer::open(Engine& engine, const std::string& title) {
    auto renderer = std::make_shared<GlRenderer>(engine);
    Impl& impl = *renderer->m_impl;
    if (!impl.video.ok) return std::unexpected(std::string("cannot start SDL video: ") + SDL_GetError());
    const char* driver = SDL_GetCurrentVideoDriver();
    impl.fit_to_display = !(driver && std::strcmp(driver, "offscreen") == 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    auto [w, h] = fitted_size(engine.screen().width(), engine.screen().height(), impl.fit_to_display);
    impl.window.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE));
    if (!impl.window) return std::unexpected(std::string("cannot open a window: ") + SDL_GetError());
    impl.context.reset(SDL_GL_CreateContext(impl.window.get()));
    if (!impl.context) return std::unexpected(std::string("cannot create a GL 3.3 core context: ") + SDL_GetError());
    SDL_GL_SetSwapInterval(1);
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    impl.texture_storage = major > 4 || (major == 4 && minor >= 2);
    renderer->add_upload_contexts(1);
    SDL_GetWindowSize(impl.window.get(), &w, &h);
    engine.screen().set_size(w, h);

    auto textured = make_program(textured_vs, textured_fs);
    auto colour = make_program(colour_vs, colour_fs);
    if (!textured) return std::unexpected(textured.error());
    if (!colour) return std::unexpected(colour.error());
    auto panel = make_program(textured_vs, panel_fs);
    if (!panel) return std::unexpected(panel.error());
    impl.panel_program = std::move(*panel);
    impl.textured_program = std::move(*textured);
    impl.colour_program = std::move(*colour);
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    renderer->m_max_texture_size = max_size > 0 ? max_size : 4096;

    impl.sky_vao = make_vertex_array();
    impl.sky_vbo = make_buffer();
    glBindVertexArray(impl.sky_vao.get());
    glBindBuffer(GL_ARRAY_BUFFER, impl.sky_vbo.get());
    const auto cube = skybox_vertices();
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(cube.size() * sizeof(Vertex)), cube.data(), GL_STATIC_DRAW);
    bind_vertex_layout();
    impl.reticle_vao = make_vertex_array();
    impl.reticle_vbo = make_buffer();
    glBindVertexArray(impl.reticle_vao.get());
    glBindBuffer(GL_ARRAY_BUFFER, impl.reticle_vbo.get());
    bind_vertex_layout();
    impl.present_vao = make_vertex_array();
    impl.present_vbo = make_buffer();
    glBindVertexArray(impl.present_vao.get());
    glBindBuffer(GL_ARRAY_BUFFER, impl.present_vbo.get());
    const Vertex a { { -1, -1, 0 }, { 0, 0 } }, b { { 1, -1, 0 }, { 1, 0 } }, c { { 1, 1, 0 }, { 1, 1 } },
        d { { -1, 1, 0 }, { 0, 1 } };
    const Vertex quad[] = { a, b, c, a, c, d };
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    bind_vertex_layout();
    impl.panel_vao = make_vertex_array();
    impl.panel_vbo = make_buffer();
    glBindVertexArray(impl.panel_vao.get());
    glBindBuffer(GL_ARRAY_BUFFER, impl.panel_vbo.get());
    bind_vertex_layout();
    glBindVertexArray(0);

    impl.imgui_backends = ImGui_ImplSDL2_InitForOpenGL(impl.window.get(), impl.context.get()) &&
                          ImGui_ImplOpenGL3_Init("#version 330 core");
    if (!impl.imgui_backends) return std::unexpected(std::string("cannot start the GUI backends"));
    renderer->start_early_uploads();

    const Uint32 window_id = SDL_GetWindowID(impl.window.get());
    GlRenderer* self = renderer.get();
    engine.screen().set_listener([self](int width, int height) {
        auto [fw, fh] = fitted_size(width, height, self->m_impl->fit_to_display);
        SDL_SetWindowSize(self->m_impl->window.get(), fw, fh);
        int aw = fw, ah = fh;
        SDL_GetWindowSize(self->m_impl->window.get(), &aw, &ah);
        self->m_engine.screen().set_size(aw, ah);
    });
    engine.set_shell(std::make_unique<SdlShell>(window_id));
    return renderer;
}

// ---- Frame ----------------------------------------------------------------------------------
void GlRenderer::pump_events() {
    const auto next = m_impl->last_present + std::chrono::microseconds(16'667);
    if (std::chrono::steady_clock::now() < next) std::this_thread::sleep_until(next);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        ImGui_ImplSDL2_ProcessEvent(&event);
        m_engine.dispatch_event(event);
        if (event.type == SDL_QUIT) m_engine.quit();
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F11 && !event.key.repeat) toggle_fullscreen();
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            m_engine.screen().set_size(event.window.data1, event.window.data2);
    }
}

// F11: the window fills the display (at the desktop's resolution), or returns to its size.
void GlRenderer::toggle_fullscreen() {
    SDL_Window* window = m_impl->window.get();
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        log_line(std::string("Fullscreen not available: ") + SDL_GetError());
}

void GlRenderer::render_frame() {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(m_impl->window.get(), &width, &height);
    width = std::max(width, 1);
    height = std::max(height, 1);
    prepare_frame_target(width, height);
    // The GUI pass first: world panels are drawn with its fonts, then the scene, then the GUI.
    ImGui_ImplOpenGL3_NewFrame();
    if (!m_impl->gui_objects) {  // the first made the GUI's program and font texture
        m_impl->gui_objects = true;
        release_font_pixels();
    }
    ImGui_ImplSDL2_NewFrame();
    m_imgui.run_gui_frame(m_engine, false);
    draw_world_panels();
    draw_views(width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, m_impl->frame_fbo.get());
    glViewport(0, 0, width, height);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (auto path = take_screenshot_request()) write_screenshot(*path, width, height);
    present(m_impl->frame_colour.get(), width, height);
    SDL_GL_SwapWindow(m_impl->window.get());
    m_impl->last_present = std::chrono::steady_clock::now();
}

void GlRenderer::prepare_frame_target(int width, int height) {
    Impl& impl = *m_impl;
    if (impl.frame_fbo.get() && impl.frame_w == width && impl.frame_h == height) return;
    impl.frame_fbo = make_framebuffer();
    impl.frame_colour = make_texture_name();
    glBindTexture(GL_TEXTURE_2D, impl.frame_colour.get());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    set_present_sampling();
    glBindFramebuffer(GL_FRAMEBUFFER, impl.frame_fbo.get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, impl.frame_colour.get(), 0);
    impl.frame_w = width;
    impl.frame_h = height;
}

// The frame's picture is drawn onto the window as one quad with the textured program, texel for
// texel: a software driver builds its framebuffer-blit code at the first blit (tens of
// milliseconds at start), while this program's code is built for the skybox anyway.
void GlRenderer::present(unsigned texture, int width, int height) {
    Impl& impl = *m_impl;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(impl.textured_program.get());
    const glm::mat4 identity(1.0f);
    glUniformMatrix4fv(glGetUniformLocation(impl.textured_program.get(), "u_matrix"), 1, GL_FALSE, &identity[0][0]);
    glUniform1i(glGetUniformLocation(impl.textured_program.get(), "u_tex"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(impl.present_vao.get());
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
}

void GlRenderer::set_present_sampling() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

void GlRenderer::draw_world_panels() {
    Impl& impl = *m_impl;
    impl.panels.clear();
    const WorldPanels* source = m_engine.service<WorldPanels>();
    Scene* scene = m_engine.scenes().active();
    if (!source || !source->collect || !scene) return;
    impl.panels = source->collect(*scene);
    if (impl.panel_pictures.size() < impl.panels.size()) impl.panel_pictures.resize(impl.panels.size());
    ImDrawList list(ImGui::GetDrawListSharedData());
    for (std::size_t i = 0; i < impl.panels.size(); ++i) {
        const WorldPanel& panel = impl.panels[i];
        Impl::PanelPicture& picture = impl.panel_pictures[i];
        const glm::ivec2 size = glm::max(glm::ivec2(panel.size_px), glm::ivec2(1));
        if (picture.size != size || !picture.fbo.get()) {
            picture.fbo = make_framebuffer();
            picture.colour = make_texture_name();
            glBindTexture(GL_TEXTURE_2D, picture.colour.get());
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glBindFramebuffer(GL_FRAMEBUFFER, picture.fbo.get());
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture.colour.get(), 0);
            picture.size = size;
            picture.drawn = 0;
        }
        list._ResetForNewFrame();
        list.PushTextureID(ImGui::GetIO().Fonts->TexID);
        list.PushClipRect(ImVec2(0, 0), ImVec2(float(size.x), float(size.y)));
        if (panel.draw) panel.draw(&list);
        // A panel that draws what it drew last frame keeps its picture.
        const std::uint64_t digest = draw_list_digest(list);
        if (digest == picture.drawn) continue;
        picture.drawn = digest;
        ImDrawList* lists[] = { &list };
        ImDrawData data;
        data.Valid = true;
        data.CmdLists = lists;
        data.CmdListsCount = 1;
        data.TotalVtxCount = list.VtxBuffer.Size;
        data.TotalIdxCount = list.IdxBuffer.Size;
        data.DisplayPos = ImVec2(0, 0);
        data.DisplaySize = ImVec2(float(size.x), float(size.y));
        data.FramebufferScale = ImVec2(1, 1);
        glBindFramebuffer(GL_FRAMEBUFFER, picture.fbo.get());
        glViewport(0, 0, size.x, size.y);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(&data);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlRenderer::draw_panels_in_eye(const glm::mat4& proj_view) {
    Impl& impl = *m_impl;
    if (impl.panels.empty()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(impl.panel_program.get());
    glUniform1i(glGetUniformLocation(impl.panel_program.get(), "u_tex"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(impl.panel_vao.get());
    glBindBuffer(GL_ARRAY_BUFFER, impl.panel_vbo.get());
    for (std::size_t i = 0; i < impl.panels.size(); ++i) {
        const WorldPanel& panel = impl.panels[i];
        const glm::vec2 h = panel.size_m * 0.5f;
        // The picture's first row is its top edge (Dear ImGui draws y down): v = 1 at the top
        // after the render-to-texture flip.
        const Vertex a { { -h.x, -h.y, 0 }, { 0, 0 } }, b { { h.x, -h.y, 0 }, { 1, 0 } }, c { { h.x, h.y, 0 }, { 1, 1 } },
            d { { -h.x, h.y, 0 }, { 0, 1 } };
        const Vertex quad[] = { a, b, c, a, c, d };
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
        const glm::mat4 m = proj_view * panel.model;
        glUniformMatrix4fv(glGetUniformLocation(impl.panel_program.get(), "u_matrix"), 1, GL_FALSE, &m[0][0]);
        glBindTexture(GL_TEXTURE_2D, impl.panel_pictures[i].colour.get());
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

void GlRenderer::draw_views(int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, m_impl->frame_fbo.get());
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::shared_ptr<Material> sky = skybox();
    if (sky) upload_sky(*sky);
    Camera* camera = find_camera();
    if (!camera || width <= 0 || height <= 0) return;
    if (stereo()) {
        draw_stereo(*camera, sky.get(), width, height);
        return;
    }
    draw_eye(*camera, sky.get(), 0, 0, width, height, camera->field_of_view, glm::vec3(0.0f));
}

void GlRenderer::draw_eye(const Camera& camera, const Material* sky, int x, int y, int width, int height,
                          float vertical_fov, glm::vec3 eye_offset) {
    glViewport(x, y, width, height);
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const glm::mat4 proj = perspective_lh(vertical_fov, aspect, camera.near_plane, camera.far_plane);
    const glm::quat rotation = camera.transform().rotation();
    const glm::vec3 position = camera.transform().position() + rotation * eye_offset;
    const glm::mat4 view = view_matrix_for(rotation, position);
    Impl& impl = *m_impl;
    if (sky) {
        glUseProgram(impl.textured_program.get());
        const glm::mat4 m = proj * rotation_only(view);
        glUniformMatrix4fv(glGetUniformLocation(impl.textured_program.get(), "u_matrix"), 1, GL_FALSE, &m[0][0]);
        glUniform1i(glGetUniformLocation(impl.textured_program.get(), "u_tex"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(impl.sky_vao.get());
        for (std::size_t i = 0; i < cube_side_frames.size(); ++i) {
            auto texture = sky->get_texture(cube_side_frames[i].slot);
            auto* gl = texture ? dynamic_cast<GlTexture*>(texture->gpu()) : nullptr;
            if (!gl) continue;
            glBindTexture(GL_TEXTURE_2D, gl->name());
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(i * 6), 6);
        }
    }
    draw_panels_in_eye(proj * view);
    Scene* scene = m_engine.scenes().active();
    if (!scene) return;
    std::vector<Vertex> ring;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(impl.colour_program.get());
    const glm::mat4 m = proj * view;
    glUniformMatrix4fv(glGetUniformLocation(impl.colour_program.get(), "u_matrix"), 1, GL_FALSE, &m[0][0]);
    glBindVertexArray(impl.reticle_vao.get());
    glBindBuffer(GL_ARRAY_BUFFER, impl.reticle_vbo.get());
    for (Reticle* reticle : scene->find_components<Reticle>()) {
        if (!reticle->is_active_and_enabled()) continue;
        ring.clear();
        const glm::vec3 c = reticle->transform().position();
        const glm::vec3 right = rotation * glm::vec3(1, 0, 0), up = rotation * glm::vec3(0, 1, 0);
        constexpr int segments = 32;
        for (int s = 0; s <= segments; ++s) {
            const float a = 6.2831853f * static_cast<float>(s) / segments;
            const glm::vec3 dir = std::cos(a) * right + std::sin(a) * up;
            ring.push_back({ c + dir * reticle->outer_radius, {} });
            ring.push_back({ c + dir * reticle->inner_radius, {} });
        }
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ring.size() * sizeof(Vertex)), ring.data(), GL_STREAM_DRAW);
        glUniform4fv(glGetUniformLocation(impl.colour_program.get(), "u_colour"), 1, &reticle->colour[0]);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(ring.size()));
    }
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

// Both eyes' pictures go side by side into one picture, then one pass draws them through their
// lens meshes into the window: one change of target per frame instead of one per eye.
void GlRenderer::draw_stereo(const Camera& camera, const Material* sky, int width, int height) {
    const StereoView& view = *stereo();
    const int eye_w = std::max(1, width / 2);
    Impl& impl = *m_impl;
    const bool corrected = !view.mesh.empty() && !view.indices.empty();
    if (corrected && (impl.eye_w != eye_w || impl.eye_h != height || !impl.eye_fbo.get())) {
        impl.eye_fbo = make_framebuffer();
        impl.eye_colour = make_texture_name();
        glBindTexture(GL_TEXTURE_2D, impl.eye_colour.get());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2 * eye_w, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindFramebuffer(GL_FRAMEBUFFER, impl.eye_fbo.get());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, impl.eye_colour.get(), 0);
        impl.eye_w = eye_w;
        impl.eye_h = height;
    }
    if (corrected && (impl.mesh_built_from != view.mesh || impl.mesh_indices_built_from != view.indices)) {
        impl.mesh_vao = make_vertex_array();
        impl.mesh_vbo = make_buffer();
        impl.mesh_ibo = make_buffer();
        glBindVertexArray(impl.mesh_vao.get());
        // The one mesh twice: the left eye on the window's left half sampling the picture's left
        // half, the right eye likewise on the right.
        std::vector<Vertex> vertices;
        std::vector<std::uint32_t> indices;
        for (int eye = 0; eye < 2; ++eye) {
            const float shift = eye == 0 ? -0.5f : 0.5f;
            const auto base = static_cast<std::uint32_t>(vertices.size());
            for (const DistortionVertex& v : view.mesh)
                vertices.push_back({ { v.screen.x * 0.5f + shift, v.screen.y, 0.0f }, { v.uv.x * 0.5f + 0.5f * float(eye), v.uv.y } });
            for (std::uint32_t i : view.indices) indices.push_back(base + i);
        }
        glBindBuffer(GL_ARRAY_BUFFER, impl.mesh_vbo.get());
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl.mesh_ibo.get());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
                     GL_STATIC_DRAW);
        bind_vertex_layout();
        glBindVertexArray(0);
        impl.mesh_built_from = view.mesh;
        impl.mesh_indices_built_from = view.indices;
        impl.mesh_index_count = indices.size();
    }
    const float eye_fov = 2.0f * view.fov_per_side;
    const float picture_fov = glm::degrees(2.0f * std::atan(std::tan(glm::radians(view.fov_per_side)) * view.picture_scale));
    auto offset = [&](int eye) { return glm::vec3((eye == 0 ? -0.5f : 0.5f) * view.eye_separation, 0.0f, 0.0f); };
    if (!corrected) {
        for (int eye = 0; eye < 2; ++eye) draw_eye(camera, sky, eye * eye_w, 0, eye_w, height, eye_fov, offset(eye));
        glViewport(0, 0, width, height);
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, impl.eye_fbo.get());
    glViewport(0, 0, 2 * eye_w, height);
    glClear(GL_COLOR_BUFFER_BIT);
    for (int eye = 0; eye < 2; ++eye) draw_eye(camera, sky, eye * eye_w, 0, eye_w, height, picture_fov, offset(eye));
    glBindFramebuffer(GL_FRAMEBUFFER, impl.frame_fbo.get());
    glViewport(0, 0, 2 * eye_w, height);
    glUseProgram(impl.textured_program.get());
    const glm::mat4 identity(1.0f);
    glUniformMatrix4fv(glGetUniformLocation(impl.textured_program.get(), "u_matrix"), 1, GL_FALSE, &identity[0][0]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, impl.eye_colour.get());
    glBindVertexArray(impl.mesh_vao.get());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(impl.mesh_index_count), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    glViewport(0, 0, width, height);
}

// ---- Textures, fonts, screenshots -----------------------------------------------------------
void GlRenderer::upload(Texture& texture) {
    if (!texture.pixels()) return;  // already uploaded and released: nothing new to send
    if (adopt_early_upload(texture)) return;
    const glm::ivec2 size(texture.width(), texture.height());
    GlName name = m_impl->texture_pool->take(size);
    const bool reused = name.get() != 0;
    if (!reused) name = make_texture_name();
    auto gl = std::make_unique<GlTexture>(live_counter(), m_impl->context_alive, m_impl->texture_pool, std::move(name), size);
    glBindTexture(GL_TEXTURE_2D, gl->name());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (reused)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, texture.pixels());
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture.pixels());
    set_sampling(texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);  // no mipmaps: faces are seen near 1:1
    texture.set_uploaded(std::move(gl));
}

// A start that knows its first view has its faces decoded on the image workers while the window
// opens (ImageWorkers::preload); they are uploaded from here on a thread of their own, while this
// thread readies the GUI and the first draw.
void GlRenderer::start_early_uploads() {
    Impl& impl = *m_impl;
    auto* workers = m_engine.service<ImageWorkers>();
    if (!workers || impl.upload_contexts.empty()) return;
    auto preloaded = workers->preloaded();
    if (preloaded.empty()) return;
    const int cap = std::min(m_max_texture_size, workers->settings().max_face_size);
    std::vector<glm::ivec2> sizes;
    for (const ImageWorkers::Preloaded& result : preloaded) {
        using namespace std::chrono_literals;
        if (result.wait_for(0s) != std::future_status::ready) {  // still decoding: no wait here
            sizes.emplace_back(cap, cap);
            continue;
        }
        const auto& image = result.get();
        if (image && std::max(image->width, image->height) <= cap) sizes.emplace_back(image->width, image->height);
    }
    add_upload_contexts(parallel_uploads(sizes));
    impl.early_uploader = std::thread([this, preloaded = std::move(preloaded), cap] {
        std::vector<FaceUpload> uploads;
        std::vector<Pixels> held;
        for (const ImageWorkers::Preloaded& result : preloaded) {
            const auto& image = result.get();
            if (!image || !image->pixels || std::max(image->width, image->height) > cap) continue;
            // Sent ahead, the pixels are not needed on the CPU again: the texture that is made of
            // them takes this upload (adopt_early_upload), so their memory goes once copied.
            uploads.push_back({ image->pixels->data(), { image->width, image->height }, 0, false, image->pixels.get() });
            held.push_back(image->pixels);
        }
        upload_faces(uploads);
        for (std::size_t i = 0; i < uploads.size(); ++i) {
            const FaceUpload& face = uploads[i];
            if (face.uploaded) m_impl->early_uploads.push_back({ held[i], face.data, face.size, face.name });
        }
    });
    // The first draw of the skybox program builds its code in a software driver: now, beside the
    // uploads, rather than after them.
    warm_up_sky_program();
}

void GlRenderer::finish_early_uploads() {
    if (m_impl->early_uploader.joinable()) m_impl->early_uploader.join();
}

// The texture takes the early upload of its pixels, if there is one; uploads nobody took go
// once their pixels are let go.
bool GlRenderer::adopt_early_upload(Texture& texture) {
    Impl& impl = *m_impl;
    if (!impl.early_uploader.joinable() && impl.early_uploads.empty()) return false;
    finish_early_uploads();
    bool adopted = false;
    const glm::ivec2 size(texture.width(), texture.height());
    for (auto it = impl.early_uploads.begin(); it != impl.early_uploads.end();) {
        const bool expired = it->pixels.expired();
        if (!adopted && !expired && it->data == texture.pixels() && it->size == size) {
            glBindTexture(GL_TEXTURE_2D, it->name);
            set_sampling(texture);
            GlName name(it->name, [](GLuint x) { glDeleteTextures(1, &x); });
            texture.set_uploaded(std::make_unique<GlTexture>(live_counter(), impl.context_alive, impl.texture_pool,
                                                             std::move(name), size));
            it = impl.early_uploads.erase(it);
            adopted = true;
            continue;
        }
        if (expired) {
            glDeleteTextures(1, &it->name);
            it = impl.early_uploads.erase(it);
            continue;
        }
        ++it;
    }
    return adopted;
}

// Most of the time a step finds its faces uploaded (the neighbours are prepared one a frame).
// When several arrive at once (a view that was not prepared), they go up through the upload
// contexts on threads of their own, while this thread makes the driver build the
// skybox program's code for drawing (a software driver does that at the first draw, for tens of
// milliseconds); the draw then waits for the uploads.
void GlRenderer::upload_sky(const Material& sky) {
    std::vector<Texture*> pending;
    for (const auto& [slot, texture] : sky.textures())
        if (texture && needs_upload(*texture) && texture->pixels() && !adopt_early_upload(*texture))
            pending.push_back(texture.get());
    Impl& impl = *m_impl;
    if (pending.size() < 2 || impl.upload_contexts.empty()) {
        for (Texture* texture : pending) upload(*texture);
        if (!impl.sky_program_warm) impl.sky_program_warm = true;  // the draw builds it now
        return;
    }
    std::vector<FaceUpload> uploads;
    for (Texture* texture : pending) {
        const glm::ivec2 size(texture->width(), texture->height());
        GlName name = impl.texture_pool->take(size);
        uploads.push_back({ texture->pixels(), size, name.get(), name.get() != 0 });
        name.forget();
    }
    std::vector<glm::ivec2> sizes;
    for (const FaceUpload& face : uploads) sizes.push_back(face.size);
    add_upload_contexts(parallel_uploads(sizes));
    std::thread uploader([&] { upload_faces(uploads); });
    if (!impl.sky_program_warm) warm_up_sky_program();
    uploader.join();
    for (std::size_t i = 0; i < pending.size(); ++i) {
        Texture& texture = *pending[i];
        if (!uploads[i].uploaded) {  // the upload contexts could not be used: this thread uploads it
            if (uploads[i].name) glDeleteTextures(1, &uploads[i].name);
            upload(texture);
            continue;
        }
        glBindTexture(GL_TEXTURE_2D, uploads[i].name);
        set_sampling(texture);
        GlName name(uploads[i].name, [](GLuint x) { glDeleteTextures(1, &x); });
        texture.set_uploaded(std::make_unique<GlTexture>(live_counter(), impl.context_alive, impl.texture_pool,
                                                         std::move(name), uploads[i].size));
    }
}

// Contexts cost memory and milliseconds to make: more than one only for faces worth it.
std::size_t GlRenderer::parallel_uploads(const std::vector<glm::ivec2>& sizes) const {
    constexpr long long worth_a_thread = 512 * 512;
    const auto big = std::count_if(sizes.begin(), sizes.end(),
                                   [](glm::ivec2 s) { return static_cast<long long>(s.x) * s.y >= worth_a_thread; });
    return m_impl->texture_storage ? std::clamp<std::size_t>(static_cast<std::size_t>(big), 1, 3) : 1;
}

// Upload contexts share the window context's objects; made on this thread, current on none.
void GlRenderer::add_upload_contexts(std::size_t count) {
    Impl& impl = *m_impl;
    if (impl.upload_contexts.size() >= count) return;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);  // each shares with the one made before
    while (impl.upload_contexts.size() < count) {
        void* context = SDL_GL_CreateContext(impl.window.get());  // current once made
        if (!context) break;
        impl.upload_contexts.emplace_back(context);
    }
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    SDL_GL_MakeCurrent(impl.window.get(), impl.context.get());
}

// Uploads the faces through the upload contexts, each on a thread of its own, face k through
// context k mod n, and returns once every upload is complete for the other contexts. A face
// left not `uploaded` had no context to go through.
void GlRenderer::upload_faces(std::vector<FaceUpload>& uploads) {
    Impl& impl = *m_impl;
    const std::size_t n = std::min(uploads.size(), impl.upload_contexts.size());
    auto run = [&](std::size_t first) {
        // GLX lets a window be current in two threads; EGL does not, but may allow none.
        void* context = impl.upload_contexts[first].get();
        if (SDL_GL_MakeCurrent(impl.window.get(), context) != 0 && SDL_GL_MakeCurrent(nullptr, context) != 0) return;
        // SDL's EGL reports success for a context without a surface that it did not make current.
        if (!glGetString(GL_VERSION)) return;
        for (std::size_t i = first; i < uploads.size(); i += n) {
            FaceUpload& face = uploads[i];
            if (!face.name) glGenTextures(1, &face.name);
            glBindTexture(GL_TEXTURE_2D, face.name);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            if (!face.reused) {
                if (impl.texture_storage) glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, face.size.x, face.size.y);
                else glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, face.size.x, face.size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            }
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, face.size.x, face.size.y, GL_RGBA, GL_UNSIGNED_BYTE, face.data);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);  // no mipmaps: faces are seen near 1:1
            if (face.discard) face.discard->discard();  // the call has copied the pixels
            face.uploaded = true;
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glFinish();  // every upload complete before another context uses the names
        SDL_GL_MakeCurrent(nullptr, nullptr);
    };
    std::vector<std::thread> threads;
    for (std::size_t k = 1; k < n; ++k) threads.emplace_back(run, k);
    if (n > 0) run(0);
    for (std::thread& t : threads) t.join();
}

void GlRenderer::set_sampling(const Texture& texture) {
    const GLint wrap = texture.wrap_mode() == WrapMode::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    const GLint filter = texture.filter_mode() == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

// One draw of the skybox program in the state the frame draws it in (no blending, an RGBA8
// target, a linearly filtered, clamped texture), into a target of a few pixels, and one copy
// of a pixel to the window as the frame's end does.
void GlRenderer::warm_up_sky_program() {
    Impl& impl = *m_impl;
    impl.sky_program_warm = true;
    GlName fbo = make_framebuffer(), colour = make_renderbuffer(), texture = make_texture_name();
    glBindRenderbuffer(GL_RENDERBUFFER, colour.get());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.get());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour.get());
    const unsigned char grey[4] = { 128, 128, 128, 255 };
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture.get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glViewport(0, 0, 4, 4);
    glDisable(GL_BLEND);
    glUseProgram(impl.textured_program.get());
    const glm::mat4 m = glm::scale(glm::mat4(1.0f), glm::vec3(0.5f, 0.5f, 0.1f));
    glUniformMatrix4fv(glGetUniformLocation(impl.textured_program.get(), "u_matrix"), 1, GL_FALSE, &m[0][0]);
    glUniform1i(glGetUniformLocation(impl.textured_program.get(), "u_tex"), 0);
    glBindVertexArray(impl.sky_vao.get());
    glDrawArrays(GL_TRIANGLES, 0, 36);
    glBindVertexArray(0);
    // The frame's picture goes onto the window through the same program, sampled otherwise (a
    // picture of any size, texel for texel) into the window's format: one pixel of that now (the
    // frame covers it). Three pixels wide, as frames are rarely a power of two.
    GlName picture = make_texture_name();
    const unsigned char greys[3 * 3 * 4] = {};
    glBindTexture(GL_TEXTURE_2D, picture.get());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 3, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, greys);
    set_present_sampling();
    present(picture.get(), 1, 1);
    glFinish();
    glBindFramebuffer(GL_FRAMEBUFFER, impl.frame_fbo.get());
}

std::uint64_t GlRenderer::gui_texture_id(Texture& texture) {
    if (needs_upload(texture)) upload(texture);
    const auto* gl = dynamic_cast<const GlTexture*>(texture.gpu());
    return gl ? gl->name() : 0;
}

void GlRenderer::finish() {
    finish_early_uploads();
    glFinish();
}

void GlRenderer::rebuild_fonts() {
    if (!m_impl->gui_objects) return;  // the first frame makes the texture from the atlas as it is then
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    release_font_pixels();
}

// Once the font atlas is a texture its CPU pictures (8 and 32 bits a pixel, megabytes) are not
// needed: the atlas makes them again from its fonts if asked.
void GlRenderer::release_font_pixels() {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    if (atlas.TexID && (atlas.TexPixelsAlpha8 || atlas.TexPixelsRGBA32)) atlas.ClearTexData();
}

void GlRenderer::write_screenshot(const std::filesystem::path& path, int width, int height) {
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_impl->frame_fbo.get());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> top_down(rows.size());
    for (int y = 0; y < height; ++y) {
        std::memcpy(top_down.data() + static_cast<std::size_t>(y) * stride,
                    rows.data() + static_cast<std::size_t>(height - 1 - y) * stride, stride);
        for (std::size_t x = 3; x < stride; x += 4) top_down[static_cast<std::size_t>(y) * stride + x] = 255;
    }
    auto png = encode_png(top_down.data(), width, height, PngCompression::Fast);
    if (!png) {
        log_line("Screenshot failed: " + png.error().message);
        return;
    }
    if (auto written = write_file_atomic(path, *png); !written) {
        log_line("Screenshot failed: " + written.error().message);
        return;
    }
    log_line("Screenshot written: " + path.string());
}

} // namespace engine::gfx
