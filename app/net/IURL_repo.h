#pragma once
// The endpoint repository: the full URL of each of the server's sixteen endpoints. Services ask
// it for URLs and never build a host or a path themselves.

#include <string>

namespace app {

class IURL_repo {
public:
    virtual ~IURL_repo() = default;

    virtual std::string get_login_url() = 0;                              // form post
    virtual std::string get_view_url() = 0;                               // caller appends "<project>/<view>"
    virtual std::string get_download_meta_url() = 0;
    virtual std::string get_download_sample_meta_url() = 0;
    virtual std::string get_download_sample_url() = 0;                    // caller appends "<project>/<view>"
    virtual std::string get_share_via_email_url() = 0;
    virtual std::string get_enter_code_url() = 0;
    virtual std::string get_share_download_view_url() = 0;
    virtual std::string get_delete_project_url() = 0;
    virtual std::string get_shared_email_contacts_url() = 0;
    virtual std::string get_unshare_project_shared_via_email_url() = 0;
    virtual std::string get_shared_project_exists_url() = 0;
    virtual std::string get_generic_share_url() = 0;
    virtual std::string get_generic_shared_contacts_url() = 0;
    virtual std::string get_generic_unshare_url() = 0;
    virtual std::string get_share_html_panorama_url() = 0;
};

} // namespace app
