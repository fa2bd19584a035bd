// The floor a viewer's start is measured against: a minimal SDL2 + GL program that opens a window
// of the given size, compiles the renderer's two programs, draws the skybox cube once and swaps.
// With --faces DIR it then decodes DIR/face0..5.jpg (not timed) and prints how long uploading them
// takes, to the GPU's end: "upload_ms=<ms>".
//   viewer_start_floor --size 960x540 [--faces DIR]
#include "engine/gfx/GlShaderSources.h"

// Has to be defined before glext.h is included: that header declares prototypes for calls such as
// glCreateShader only when it is set.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

GLuint program(const char* vs, const char* fs) {
    auto shader = [](GLenum kind, const char* source) {
        GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &source, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint p = glCreateProgram();
    GLuint v = shader(GL_VERTEX_SHADER, vs), f = shader(GL_FRAGMENT_SHADER, fs);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Deleting an attached shader only flags it; GL frees it once the program no longer holds it,
    // so the linked result stays usable.
    glDeleteShader(v);
    glDeleteShader(f);
    return p;
}

// A file that can't be opened gives an empty string, which tjDecompressHeader3 in main then
// rejects.
std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

} // namespace

int main(int argc, char** argv) {
    int width = 960, height = 540;
    std::string faces;
    // Options are taken in pairs, so a last option without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        // "1280x720" sets both numbers, "1280" sets only the width, and text that doesn't start
        // with a number leaves the defaults.
        if (std::strcmp(argv[i], "--size") == 0) std::sscanf(argv[i + 1], "%dx%d", &width, &height);
        else if (std::strcmp(argv[i], "--faces") == 0) faces = argv[i + 1];
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "viewer_start_floor: %s\n", SDL_GetError());
        return 1;
    }
    // SDL applies these attributes when it creates the window and context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_OPENGL);
    // A null window skips context creation, so either failure ends in the one check below.
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "viewer_start_floor: %s\n", SDL_GetError());
        return 1;
    }
    const GLuint textured = program(engine::gfx::textured_vs, engine::gfx::textured_fs);
    // Built only for its share of the start time; nothing is drawn with it.
    const GLuint colour = program(engine::gfx::colour_vs, engine::gfx::colour_fs);
    (void)colour;

    // A unit cube's 36 corners with texture coordinates, one 1x1 texture on every side.
    std::vector<float> cube;
    const float corners[6][4][3] = {
        { { 1, -1, -1 }, { 1, -1, 1 }, { 1, 1, 1 }, { 1, 1, -1 } },   { { -1, -1, 1 }, { -1, -1, -1 }, { -1, 1, -1 }, { -1, 1, 1 } },
        { { -1, 1, -1 }, { 1, 1, -1 }, { 1, 1, 1 }, { -1, 1, 1 } },   { { -1, -1, 1 }, { 1, -1, 1 }, { 1, -1, -1 }, { -1, -1, -1 } },
        { { -1, -1, 1 }, { 1, -1, 1 }, { 1, 1, 1 }, { -1, 1, 1 } },   { { 1, -1, -1 }, { -1, -1, -1 }, { -1, 1, -1 }, { 1, 1, -1 } },
    };
    const float uv[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    // Each side's four corners become two triangles, 0-1-2 and 0-2-3, with five floats per vertex:
    // 36 vertices, 180 floats in all.
    for (const auto& side : corners)
        for (int k : { 0, 1, 2, 0, 2, 3 }) cube.insert(cube.end(), { side[k][0], side[k][1], side[k][2], uv[k][0], uv[k][1] });
    GLuint vao = 0, vbo = 0, texture = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(cube.size() * sizeof(float)), cube.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    // The texture coordinates follow the three position floats, so they start 12 bytes into each
    // 20-byte vertex.
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    const unsigned char grey[4] = { 128, 128, 128, 255 };
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey);
    // The default minifying filter expects mipmaps; with level 0 alone the texture would count as
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(textured);
    // Applied to corners at ±1, this gives x and y of ±0.5 and z of ±0.1, inside the clip volume.
    // Being diagonal, it reads the same in row or column order.
    const float scale[16] = { 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1 };
    glUniformMatrix4fv(glGetUniformLocation(textured, "u_matrix"), 1, GL_FALSE, scale);
    glUniform1i(glGetUniformLocation(textured, "u_tex"), 0);
    for (int side = 0; side < 6; ++side) glDrawArrays(GL_TRIANGLES, side * 6, 6);
    // The benchmark takes the first swap as the end of the window floor, so work above this call
    // counts towards it and the face work below does not.
    SDL_GL_SwapWindow(window);

    if (!faces.empty()) {
        tjhandle tj = tjInitDecompress();
        std::vector<std::vector<unsigned char>> pixels(6);
        std::vector<int> sizes(6);
        for (int k = 0; k < 6; ++k) {
            const std::string bytes = read(faces + "/face" + std::to_string(k) + ".jpg");
            int w = 0, h = 0, ss = 0, cs = 0;
            const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
            if (tjDecompressHeader3(tj, data, bytes.size(), &w, &h, &ss, &cs) != 0) {
                std::fprintf(stderr, "viewer_start_floor: cannot read face%d\n", k);
                return 1;
            }
            // Four bytes per pixel, widened before multiplying: a 2048x2048 face takes 16,777,216
            // bytes.
            pixels[k].resize(static_cast<std::size_t>(w) * h * 4);
            // A pitch of 0 means tightly packed rows, w * 4 bytes each.
            tjDecompress2(tj, data, bytes.size(), pixels[k].data(), w, 0, h, TJPF_RGBA, TJFLAG_FASTDCT);
            // Only the width is kept and the upload uses it for both dimensions, so faces have to
            // be square.
            sizes[k] = w;
        }
        tjDestroy(tj);
        GLuint names[6];
        glGenTextures(6, names);
        // Drains the GL work still pending from the first frame, so that it isn't charged to the
        // uploads.
        glFinish();
        const auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < 6; ++k) {
            glBindTexture(GL_TEXTURE_2D, names[k]);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, sizes[k], sizes[k], 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels[k].data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        }
        // glTexImage2D may return before the GPU has finished, so the clock is read only after
        // this wait.
        glFinish();
        // The benchmark searches the captured output for this key and parses the number straight
        // after it, so both sides must agree on the text.
        std::printf("upload_ms=%.2f\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
