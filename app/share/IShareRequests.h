#pragma once
// The three "share" exchanges. Each returns a task that posts with the session cookie and, when
// the answer is in, copies it into the caller's return_data (created empty by the caller and
// read after the task has ended). The tasks neither sign in nor judge the answer.

#include "app/net/ServerDTO.h"
#include "engine/core/Task.h"

#include <memory>
#include <string>

namespace app {

class IShareRequests {
public:
    virtual ~IShareRequests() = default;

    // An empty address sends nothing and leaves return_data as it is.
    virtual engine::Task share_email(std::string email, std::string project_id, std::shared_ptr<ServerDTO> return_data) = 0;
    virtual engine::Task generic_share(std::string project_id, std::string contact_name,
                                       std::shared_ptr<ServerDTO> return_data) = 0;
    virtual engine::Task share_html_panorama_email(std::string project_id, std::string view_id, std::string email,
                                                   std::shared_ptr<ServerDTO> return_data) = 0;
};

} // namespace app
