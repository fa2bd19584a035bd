// Preloaded into a program a benchmark starts: appends one line per event to the file named by
// OMBRELUX_START_TRACE, each with CLOCK_MONOTONIC nanoseconds, so the starter (same clock) can
// tell when the program showed a frame, uploaded a texture and wrote a picture.
//   swap <ns>              after each SDL_GL_SwapWindow
//   upload <w> <h> <ns>    after each glTexImage2D (level 0)
//   png <ns>               after a rename onto a ".png" path (the atomic write of a screenshot)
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
    if (level != 0) return;
    char line[96];
    std::snprintf(line, sizeof line, "upload %d %d %lld\n", width, height, now_ns());
    trace(line);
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
