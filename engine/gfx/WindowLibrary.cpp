#include "engine/gfx/WindowLibrary.h"

#include <dlfcn.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <vector>

#ifndef OMBRELUX_WINDOW_MODULE_BUILT
#define OMBRELUX_WINDOW_MODULE_BUILT ""
#endif
#ifndef OMBRELUX_WINDOW_MODULE_INSTALLED
#define OMBRELUX_WINDOW_MODULE_INSTALLED ""
#endif

namespace engine::gfx {

namespace {

namespace fs = std::filesystem;

constexpr const char* module_file = "ombrelux-window.so";

// Beside an installed program first (bin/../lib/ombrelux), then the build tree's, then the
// configured install prefix.
std::vector<fs::path> module_candidates() {
    std::vector<fs::path> candidates;
    std::error_code ec;
    if (fs::path exe = fs::read_symlink("/proc/self/exe", ec); !ec)
        candidates.push_back(exe.parent_path() / ".." / "lib" / "ombrelux" / module_file);
    for (const char* configured : { OMBRELUX_WINDOW_MODULE_BUILT, OMBRELUX_WINDOW_MODULE_INSTALLED })
        if (*configured) candidates.emplace_back(configured);
    return candidates;
}

struct OpenedModule {
    void* handle { nullptr };
    std::string error;
};

// RTLD_GLOBAL: SDL, which the module brings, is then found by name from the rest of the engine
// (the input's key names and gyroscope); RTLD_NOW: a missing symbol fails here, not mid-frame.
OpenedModule open_module() {
    std::string tried;
    for (const fs::path& candidate : module_candidates()) {
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec)) {
            tried += (tried.empty() ? "" : ", ") + candidate.lexically_normal().string();
            continue;
        }
        if (void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_GLOBAL)) return { handle, {} };
        return { nullptr, std::string("cannot load the window library: ") + ::dlerror() };
    }
    return { nullptr, std::string("no window library ") + module_file + " (looked for " + tried + ")" };
}

std::shared_future<OpenedModule>& loading() {
    static std::shared_future<OpenedModule> module;
    return module;
}

} // namespace

void start_loading_window_library() {
    static std::once_flag once;
    std::call_once(once, [] { loading() = std::async(std::launch::async, open_module).share(); });
}

std::expected<std::shared_ptr<Renderer>, std::string> open_window_renderer(Engine& engine, const std::string& title) {
    start_loading_window_library();
    const OpenedModule& module = loading().get();
    if (!module.handle) return std::unexpected(module.error);
    auto* open = reinterpret_cast<OpenWindowRenderer*>(::dlsym(module.handle, open_window_renderer_entry));
    if (!open) return std::unexpected(std::string("the window library has no ") + open_window_renderer_entry);
    return open(engine, title);
}

} // namespace engine::gfx
