#pragma once
// The four server deployments the app can talk to.

#include <cstdint>
#include <optional>
#include <string_view>

namespace app {

enum class server_type : std::int32_t {
    LOCAL_SERVER = 0,       // the reference server on the loopback host, port 8443
    TEST_SERVER = 1,
    CHINESE_SERVER = 2,
    PRODUCTION_SERVER = 3,
};

// "local", "test", "chinese", "production" (the names of the --deployment option and the
// configuration's `deployment` key) to a deployment; none for anything else.
inline std::optional<server_type> server_type_from_name(std::string_view name) {
    if (name == "local") return server_type::LOCAL_SERVER;
    if (name == "test") return server_type::TEST_SERVER;
    if (name == "chinese") return server_type::CHINESE_SERVER;
    if (name == "production") return server_type::PRODUCTION_SERVER;
    return std::nullopt;
}

} // namespace app
