/*
 * Builds full endpoint URLs once and stores them, so the getters only return strings. The base
 * URLs are copied at construction; after a change of repo_type, configure_repo() must run again
 * for the URLs to follow.
 */
#include "app/net/URL_repo_mock.h"

#include "app/net/URL_repo.h"
#include "engine/core/Engine.h"

namespace app {

namespace {
DeploymentUrls current_mock_urls() {
    if (engine::Engine* engine = engine::Engine::current_or_null())
        if (const AppConfig* config = engine->service<AppConfig>()) return config->mock;
    // Reached when there is no current engine and also when the engine has no AppConfig.
    return default_mock_urls();
}
} // namespace

URL_repo_mock::URL_repo_mock() : URL_repo_mock(current_mock_urls()) {}

// m_base_urls is filled before the body runs, as configure_repo() reads it.
URL_repo_mock::URL_repo_mock(DeploymentUrls mock_urls) : m_base_urls(std::move(mock_urls)) {
    repo_type = server_type::PRODUCTION_SERVER;
    configure_repo();
}

void URL_repo_mock::configure_repo() {
    const auto base = m_base_urls.base_url(repo_type);
    // Leaving before the first assignment keeps the previous URLs as a whole, never a mix of two
    // deployments.
    if (!base) return;
    // The same paths as the real endpoints, on the mock's hosts.
    login_url = *base + std::string(URL_repo::login_url);
    view_url = *base + std::string(URL_repo::view_url);
    download_meta_url = *base + std::string(URL_repo::download_meta_url);
    download_sample_meta_url = *base + std::string(URL_repo::download_sample_meta_url);
    download_sample_url = *base + std::string(URL_repo::download_sample_url);
    share_with_url = *base + std::string(URL_repo::share_via_email);
    enter_code_url = *base + std::string(URL_repo::enter_code_url);
    share_download_view_url = *base + std::string(URL_repo::share_download_view_url);
    delete_project_url = *base + std::string(URL_repo::delete_project_url);
    shared_contacts_url = *base + std::string(URL_repo::shared_email_contacts_url);
    unshare_url = *base + std::string(URL_repo::unshare_project_shared_via_email);
    shared_project_exists_url = *base + std::string(URL_repo::shared_project_exists_url);
}

} // namespace app
