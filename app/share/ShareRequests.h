#pragma once
// The share exchanges on the screen's request service and endpoint repository, which belong to
// the creating controller and must outlive the tasks (start them on a component of that screen).
// Fields go out in a fixed order: "secret", then the exchange's own, then "client_type" =
// "French" when the stored language is French. Nothing secret reaches the log.

#include "app/net/IServerRequest.h"
#include "app/net/IURL_repo.h"
#include "app/share/IShareRequests.h"

#include <string>

namespace app {

class ShareRequests : public IShareRequests {
public:
    ShareRequests(IServerRequest& request, IURL_repo& repo) : server_request(request), url_repo(repo) {}

    engine::Task share_email(std::string email, std::string project_id, std::shared_ptr<ServerDTO> return_data) override;
    engine::Task generic_share(std::string project_id, std::string contact_name, std::shared_ptr<ServerDTO> return_data) override;
    engine::Task share_html_panorama_email(std::string project_id, std::string view_id, std::string email,
                                           std::shared_ptr<ServerDTO> return_data) override;

    // The "secret" of the three share exchanges, from the current engine's AppConfig.
    static std::string secret();

private:
    // Adds "client_type" = "French" when the "Language" preference is "French".
    static void add_client_type(OrderedMap& fields);
    engine::Task post(std::string url, OrderedMap fields, std::shared_ptr<ServerDTO> return_data);

    IServerRequest& server_request;
    IURL_repo& url_repo;
};

} // namespace app
