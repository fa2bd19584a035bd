#pragma once
// The request service: GET or form post, each with or without the session cookie. Each call
// returns a task that sends the request when started and calls get_response exactly once with
// the finished exchange, also on a transport failure or an error status; it judges nothing.

#include "app/net/OrderedMap.h"
#include "app/net/ServerDTO.h"
#include "engine/core/Task.h"

#include <functional>
#include <string>

namespace app {

using ResponseCallback = std::function<void(ServerDTO)>;

class IServerRequest {
public:
    virtual ~IServerRequest() = default;

    virtual engine::Task download_from_server_authenticated(std::string url, ResponseCallback get_response) = 0;
    virtual engine::Task download_from_server(std::string url, ResponseCallback get_response) = 0;
    virtual engine::Task post_server(std::string url, OrderedMap post_arguments, ResponseCallback get_response) = 0;
    virtual engine::Task post_server_authenticated(std::string url, OrderedMap post_arguments,
                                                   ResponseCallback get_response) = 0;
};

} // namespace app
