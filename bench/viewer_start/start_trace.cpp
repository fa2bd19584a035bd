// Preloaded into a program a benchmark starts: appends one line per event to the file named by
// OMBRELUX_START_TRACE, each with CLOCK_MONOTONIC nanoseconds, so the starter (same clock) can
// tell when the program showed a frame, uploaded a texture and wrote a picture.
//   swap <ns>              after each SDL_GL_SwapWindow
//   upload <w> <h> <ns>    after each glTexImage2D (level 0) and glTexSubImage2D of a whole level 0
//   png <ns>               after a rename onto a ".png" path (the atomic write of a screenshot)
//   loaded <ns>            when the tracer is loaded (the program's libraries are linked)
//   hwm <kB> <ns>          as the program ends normally: its peak resident memory (VmHWM)
//   <call> <ns>            after SDL_Init, SDL_InitSubSystem, dlopen of the window library, SDL_CreateWindow, SDL_GL_CreateContext, glLinkProgram
//                          and tjDecompress2 (shown by --verbose)
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long long now_ns() {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

void trace(const char* line) {
    static int fd = [] {
        const char* path = std::getenv("OMBRELUX_START_TRACE");
        return path ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }();
    if (fd >= 0) (void)!::write(fd, line, std::strlen(line));
}

void mark(const char* name) {
    char line[96];
    std::snprintf(line, sizeof line, "%s %lld\n", name, now_ns());
    trace(line);
}

void trace_upload(int width, int height) {
    char line[96];
    std::snprintf(line, sizeof line, "upload %d %d %lld\n", width, height, now_ns());
    trace(line);
}

template <typename F> F next(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

} // namespace

extern "C" {

void SDL_GL_SwapWindow(void* window) {
    static auto real = next<void (*)(void*)>("SDL_GL_SwapWindow");
    real(window);
    char line[64];
    std::snprintf(line, sizeof line, "swap %lld\n", now_ns());
    trace(line);
}

void glTexImage2D(unsigned target, int level, int internal_format, int width, int height, int border, unsigned format,
                  unsigned type, const void* pixels) {
    static auto real = next<void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*)>("glTexImage2D");
    real(target, level, internal_format, width, height, border, format, type, pixels);
    if (level == 0) trace_upload(width, height);
}

__attribute__((constructor)) void traced_program_starts() { mark("loaded"); }

// The program's own peak resident memory, from the kernel, as it ends: unlike the parent's
// rusage, it never includes what the starter had resident when it spawned the program.
__attribute__((destructor)) void traced_program_ends() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char status[4096];
    const ssize_t n = ::read(fd, status, sizeof status - 1);
    ::close(fd);
    if (n <= 0) return;
    status[n] = 0;
    const char* hwm = std::strstr(status, "VmHWM:");
    if (!hwm) return;
    char line[96];
    std::snprintf(line, sizeof line, "hwm %ld %lld\n", std::strtol(hwm + 6, nullptr, 10), now_ns());
    trace(line);
}

// Filling a texture's storage made beforehand (glTexStorage2D) is an upload too.
void glTexSubImage2D(unsigned target, int level, int x, int y, int width, int height, unsigned format, unsigned type,
                     const void* pixels) {
    static auto real = next<void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*)>("glTexSubImage2D");
    real(target, level, x, y, width, height, format, type, pixels);
    if (level == 0 && x == 0 && y == 0) trace_upload(width, height);
}

int SDL_InitSubSystem(unsigned flags) {
    static auto real = next<int (*)(unsigned)>("SDL_InitSubSystem");
    const int result = real(flags);
    mark("SDL_InitSubSystem");
    return result;
}

void* dlopen(const char* file, int mode) {
    static auto real = next<void* (*)(const char*, int)>("dlopen");
    void* result = real(file, mode);
    if (file && std::strstr(file, "ombrelux-window")) mark("window_library");
    return result;
}

int SDL_Init(unsigned flags) {
    static auto real = next<int (*)(unsigned)>("SDL_Init");
    const int result = real(flags);
    mark("SDL_Init");
    return result;
}

void* SDL_CreateWindow(const char* title, int x, int y, int w, int h, unsigned flags) {
    static auto real = next<void* (*)(const char*, int, int, int, int, unsigned)>("SDL_CreateWindow");
    void* result = real(title, x, y, w, h, flags);
    mark("SDL_CreateWindow");
    return result;
}

void* SDL_GL_CreateContext(void* window) {
    static auto real = next<void* (*)(void*)>("SDL_GL_CreateContext");
    void* result = real(window);
    mark("SDL_GL_CreateContext");
    return result;
}

void glLinkProgram(unsigned program) {
    static auto real = next<void (*)(unsigned)>("glLinkProgram");
    real(program);
    mark("glLinkProgram");
}

int tjDecompress2(void* handle, const unsigned char* jpeg, unsigned long size, unsigned char* out, int width,
                  int pitch, int height, int format, int flags) {
    static auto real = next<int (*)(void*, const unsigned char*, unsigned long, unsigned char*, int, int, int, int, int)>(
        "tjDecompress2");
    const int result = real(handle, jpeg, size, out, width, pitch, height, format, flags);
    mark("tjDecompress2");
    return result;
}

int rename(const char* from, const char* to) {
    static auto real = next<int (*)(const char*, const char*)>("rename");
    const int result = real(from, to);
    const std::size_t n = std::strlen(to);
    if (result == 0 && n > 4 && std::strcmp(to + n - 4, ".png") == 0) {
        char line[64];
        std::snprintf(line, sizeof line, "png %lld\n", now_ns());
        trace(line);
    }
    return result;
}

} // extern "C"
