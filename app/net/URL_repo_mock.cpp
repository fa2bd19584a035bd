#include "app/net/URL_repo_mock.h"

#include "engine/core/Engine.h"

namespace app {

namespace {
DeploymentUrls current_mock_urls() {
    if (engine::Engine* engine = engine::Engine::current_or_null())
        if (const AppConfig* config = engine->service<AppConfig>()) return config->mock;
    return default_mock_urls();
}
} // namespace

URL_repo_mock::URL_repo_mock() : URL_repo_mock(current_mock_urls()) {}

URL_repo_mock::URL_repo_mock(DeploymentUrls mock_urls) : m_base_urls(std::move(mock_urls)) {
    repo_type = server_type::PRODUCTION_SERVER;
    configure_repo();
}

void URL_repo_mock::configure_repo() {
    const auto base = m_base_urls.base_url(repo_type);
    if (!base) return;
    login_url = *base + "/login";
    view_url = *base + "/floor_plan/";
    download_meta_url = *base + "/download_meta";
    download_sample_meta_url = *base + "/sample_meta";
    download_sample_url = *base + "/sample/";
    share_with_url = *base + "/share_with";
    enter_code_url = *base + "/share_code";
    share_download_view_url = *base + "/share_download_view";
    delete_project_url = *base + "/delete_project";
    shared_contacts_url = *base + "/get_shared_contacts";
    unshare_url = *base + "/delete_code";
    shared_project_exists_url = *base + "/check_if_shared_project_exists";
}

} // namespace app
