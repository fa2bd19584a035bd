#pragma once
// The request service on the engine's HTTP client. Built by a screen on its authentication
// manager (which must outlive the tasks: start them on a component of the same screen); built
// without one it serves only the requests without the session cookie.

#include "app/net/IAuthenticationManager.h"
#include "app/net/IServerRequest.h"
#include "engine/http/HttpExchange.h"

namespace app {

class ServerRequest : public IServerRequest {
public:
    explicit ServerRequest(IAuthenticationManager* auth) : auth_manager(auth) {}
    ServerRequest() = default;

    engine::Task download_from_server_authenticated(std::string url, ResponseCallback get_response) override;
    engine::Task download_from_server(std::string url, ResponseCallback get_response) override;
    engine::Task post_server(std::string url, OrderedMap post_arguments, ResponseCallback get_response) override;
    engine::Task post_server_authenticated(std::string url, OrderedMap post_arguments,
                                           ResponseCallback get_response) override;

    IAuthenticationManager* auth_manager { nullptr };

private:
    // Sends the request, waits for it, hands the exchange to get_response once.
    static engine::Task exchange(engine::HttpRequest request, ResponseCallback get_response);
    // The cookie header, read now; none without an authentication manager.
    std::optional<OrderedMap> session_cookie_header() const;
    static engine::Task fail_without_manager(ResponseCallback get_response);
};

} // namespace app
