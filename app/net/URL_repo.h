#pragma once
// The scene's endpoint repository: a component on one object of every screen that talks to the
// server. Its set-up step (awake) picks the deployment; create its object before the screen
// components that build services on it, so that they read configured URLs.
//
// Base URLs come from the engine's AppConfig service (the built-in defaults without one).

#include "app/net/IURL_repo.h"
#include "app/net/server_type.h"
#include "engine/core/Component.h"

#include <string>
#include <string_view>

namespace app {

class URL_repo : public engine::Cloneable<URL_repo>, public IURL_repo {
public:
    static constexpr std::string_view login_url = "/login";
    static constexpr std::string_view view_url = "/floor_plan/";
    static constexpr std::string_view download_meta_url = "/download_meta";
    static constexpr std::string_view download_sample_meta_url = "/sample_meta";
    static constexpr std::string_view download_sample_url = "/sample/";
    static constexpr std::string_view share_via_email = "/share_with";
    static constexpr std::string_view enter_code_url = "/share_code";
    static constexpr std::string_view share_download_view_url = "/share_download_view";
    static constexpr std::string_view delete_project_url = "/delete_project";
    static constexpr std::string_view shared_email_contacts_url = "/get_shared_contacts";
    static constexpr std::string_view unshare_project_shared_via_email = "/delete_code";
    static constexpr std::string_view shared_project_exists_url = "/check_if_shared_project_exists";
    static constexpr std::string_view generic_share_url = "/generic_share";
    static constexpr std::string_view generic_shared_contacts_url = "/get_generic_shared_contacts";
    static constexpr std::string_view generic_unshare_url = "/delete_code_generic";
    static constexpr std::string_view share_html_panorama_url = "/share_html_panorama";

    server_type repo_type { server_type::PRODUCTION_SERVER };
    std::string base_url;

    // Sets base_url from repo_type; a value outside the four deployments leaves it unchanged.
    void configure_repo();

    std::string get_login_url() override { return base_url + std::string(login_url); }
    std::string get_view_url() override { return base_url + std::string(view_url); }
    std::string get_download_meta_url() override { return base_url + std::string(download_meta_url); }
    std::string get_download_sample_meta_url() override { return base_url + std::string(download_sample_meta_url); }
    std::string get_download_sample_url() override { return base_url + std::string(download_sample_url); }
    std::string get_share_via_email_url() override { return base_url + std::string(share_via_email); }
    std::string get_enter_code_url() override { return base_url + std::string(enter_code_url); }
    std::string get_share_download_view_url() override { return base_url + std::string(share_download_view_url); }
    std::string get_delete_project_url() override { return base_url + std::string(delete_project_url); }
    std::string get_shared_email_contacts_url() override { return base_url + std::string(shared_email_contacts_url); }
    std::string get_unshare_project_shared_via_email_url() override {
        return base_url + std::string(unshare_project_shared_via_email);
    }
    std::string get_shared_project_exists_url() override { return base_url + std::string(shared_project_exists_url); }
    std::string get_generic_share_url() override { return base_url + std::string(generic_share_url); }
    std::string get_generic_shared_contacts_url() override { return base_url + std::string(generic_shared_contacts_url); }
    std::string get_generic_unshare_url() override { return base_url + std::string(generic_unshare_url); }
    std::string get_share_html_panorama_url() override { return base_url + std::string(share_html_panorama_url); }

protected:
    // The set-up step: production, or the Chinese deployment when the stored "Language" is
    // exactly "Chinese"; configure_repo(); then a configured deployment (--deployment or the
    // file's `deployment`) wins and configure_repo() runs again.
    void awake() override;
};

} // namespace app
