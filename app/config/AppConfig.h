#pragma once
// The app's configuration: deployment, base URLs, web pages, "secret" form values, the maker's
// share address, VR and viewer settings, trusted CAs. Loaded once at start (ConfigLoader) and
// attached to the engine as a service, `engine.service<app::AppConfig>()`, read-only from then on.

#include "app/net/server_type.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace app {

// One base URL per deployment: "https://host[:port]", no path, no trailing slash.
struct DeploymentUrls {
    std::string local { "https://localhost:8443" };
    std::string test { "https://test.quorvel.example" };
    std::string chinese { "https://www.quorvel-cn.example" };
    std::string production { "https://www.quorvel.example" };

    // The base URL of a deployment; none for a value outside the enumeration.
    std::optional<std::string> base_url(server_type type) const;
};

// The mock's set: its test deployment is a development host, the others as the component's.
inline DeploymentUrls default_mock_urls() {
    DeploymentUrls urls;
    urls.test = "https://dev.quorvel.example:8443";
    return urls;
}

struct WebPages {
    std::string register_page { "https://www.quorvel.example/quorvel_register_redirect.php" };
    std::string forgot_password_page { "https://www.quorvel.example/quorvel_forgot_password_redirect.php" };
    std::string chinese_register_page { "https://www.quorvel-cn.example/index/register" };
    std::string maker_site { "https://www.quorvel.example" };  // the older main screen's logo opens it
};

// The fixed "secret" form values agreed with the server, one per group of endpoints. They have no
// built-in value: they come from secrets.toml (and never reach the log).
struct Secrets {
    std::string code_lookup;     // 27 lower-case letters and digits
    std::string view_archive;    // 27 lower-case letters and digits
    std::string share_exists;    // 28 letters and digits
    std::string delete_project;  // 22 letters and digits
    std::string share;           // 20 lower-case letters and digits
    std::string contacts;        // 26 letters and digits
    std::string withdraw;        // 28 letters and digits
};

struct ShareSettings {
    std::string maker_email { "featured@quorvel.example" };
};

struct VrSettings {
    float k1 { 0.441f };
    float k2 { 0.156f };
    float fov_degrees { 40.0f };
    float lens_separation_mm { 60.0f };
};

struct ViewerSettings {
    int face_size_cap { 4096 };
};

struct TlsSettings {
    // Trusted CAs (PEM). Empty: the system's. Unset in every file: the reference server's CA
    // when it exists.
    std::filesystem::path ca_file;
};

// Which main screen "MainGUI" is: the browser, or the older immediate-mode one.
enum class BrowserStyle { standard, legacy };

struct BrowserSettings {
    BrowserStyle style { BrowserStyle::standard };
};

struct AppConfig {
    std::optional<server_type> deployment;  // none: the language rule picks the deployment
    DeploymentUrls deployments;
    DeploymentUrls mock { default_mock_urls() };
    WebPages pages;
    Secrets secrets;
    ShareSettings share;
    VrSettings vr;
    ViewerSettings viewer;
    TlsSettings tls;
    BrowserSettings browser;
};

} // namespace app
