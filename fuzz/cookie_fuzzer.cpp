// libFuzzer target: the cookie and status-line readers on arbitrary bytes. They must never
// crash, and what they return must hold together.
#include "app/net/WebCookies.h"
#include "engine/core/Engine.h"
#include "engine/http/UrlEncoding.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {
// A quiet engine, so that the readers' log lines go nowhere.
std::unique_ptr<engine::Engine> g_engine;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::EngineOptions options;
    options.console_log = false;
    g_engine = std::make_unique<engine::Engine>(std::move(options));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    const app::OrderedMap cookies = app::WebCookies::ParseCookies(std::optional<std::string>(input));
    for (const auto& [name, value] : cookies) {
        // Pieces are split at ";" and ","; a name can hold neither, and names are unique.
        if (name.find_first_of(";,") != std::string::npos) std::abort();
        std::size_t same = 0;
        for (const auto& other : cookies) same += other.first == name;
        if (same != 1) std::abort();
    }
    // The request header of the cookies with a name and a value reads back as the same cookies.
    app::OrderedMap sendable;
    for (const auto& [name, value] : cookies)
        if (!name.empty() && !value.empty()) sendable.set(name, value);
    const auto header = app::WebCookies::GetCookieRequestHeader(sendable).get("Cookie");
    if (!header || app::WebCookies::ParseCookies(header) != sendable) std::abort();

    const int code = app::WebCookies::parseResponseCode(input);
    if (code != 0 && input.find(' ') == std::string::npos) std::abort();

    if (engine::url_unescape(engine::url_escape(input)) != input) std::abort();
    if (engine::url_unescape(input).size() > input.size()) std::abort();
    return 0;
}
