#pragma once
// A fixed set of full endpoint URLs for services built without a scene (the parameterless
// constructors of the authentication manager and the sync manager), and for tests. The share
// endpoints hold no URL and answer with one-letter placeholders.

#include "app/config/AppConfig.h"
#include "app/net/IURL_repo.h"
#include "app/net/server_type.h"

#include <string>

namespace app {

class URL_repo_mock : public IURL_repo {
public:
    // Production, on the mock's base URLs from the current engine's AppConfig (built-in defaults
    // without one).
    URL_repo_mock();
    // The same on a given set of base URLs.
    explicit URL_repo_mock(DeploymentUrls mock_urls);

    // Sets the twelve URLs from repo_type; a value outside the four deployments leaves them.
    void configure_repo();

    std::string get_login_url() override { return login_url; }
    std::string get_view_url() override { return view_url; }
    std::string get_download_meta_url() override { return download_meta_url; }
    std::string get_download_sample_meta_url() override { return download_sample_meta_url; }
    std::string get_download_sample_url() override { return download_sample_url; }
    std::string get_share_via_email_url() override { return "A"; }
    std::string get_enter_code_url() override { return enter_code_url; }
    std::string get_share_download_view_url() override { return share_download_view_url; }
    std::string get_delete_project_url() override { return delete_project_url; }
    std::string get_shared_email_contacts_url() override { return shared_contacts_url; }
    std::string get_unshare_project_shared_via_email_url() override { return "C"; }
    std::string get_shared_project_exists_url() override { return shared_project_exists_url; }
    std::string get_generic_share_url() override { return "B"; }
    std::string get_generic_shared_contacts_url() override { return "C"; }
    std::string get_generic_unshare_url() override { return "C"; }
    std::string get_share_html_panorama_url() override { return "C"; }

    std::string get_share_with_url() const { return share_with_url; }
    std::string get_unshare_url() const { return unshare_url; }

    std::string login_url;
    std::string view_url;
    std::string download_meta_url;
    std::string download_sample_meta_url;
    std::string download_sample_url;
    std::string share_with_url;
    std::string enter_code_url;
    std::string share_download_view_url;
    std::string delete_project_url;
    std::string shared_contacts_url;
    std::string unshare_url;
    std::string shared_project_exists_url;
    server_type repo_type { server_type::PRODUCTION_SERVER };

private:
    DeploymentUrls m_base_urls;
};

} // namespace app
