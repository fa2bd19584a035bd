/*
 * Picks a server deployment when the component wakes and stores its base URL, which the endpoint
 * getters put before their paths.
 */
#include "app/net/URL_repo.h"

#include "app/config/AppConfig.h"
#include "app/shell/AppPreferences.h"
#include "engine/core/Engine.h"

namespace app {

namespace {
const AppConfig& config_of(engine::Engine& engine) {
    static const AppConfig defaults {};  // immutable: the built-in settings
    const AppConfig* config = engine.service<AppConfig>();
    return config ? *config : defaults;
}
} // namespace

void URL_repo::awake() {
    repo_type = server_type::PRODUCTION_SERVER;
    if (engine().prefs().get_string(prefs::Language) == "Chinese") repo_type = server_type::CHINESE_SERVER;
    // Runs before the override, so base_url keeps the language's choice if the configured
    // deployment has no base URL.
    configure_repo();
    if (const auto chosen = config_of(engine()).deployment) {
        repo_type = *chosen;
        configure_repo();
    }
}

void URL_repo::configure_repo() {
    if (auto url = config_of(engine()).deployments.base_url(repo_type)) base_url = *url;
}

} // namespace app
