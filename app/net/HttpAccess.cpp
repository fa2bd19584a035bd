/*
 * Turns header maps into request headers and starts requests on the current engine's HTTP client.
 */
#include "app/net/HttpAccess.h"

#include "engine/core/Engine.h"

namespace app {

std::vector<engine::HttpHeader> to_request_headers(const OrderedMap& headers) {
    std::vector<engine::HttpHeader> out;
    for (const auto& [name, value] : headers) out.push_back({ name, value });
    return out;
}

engine::HttpTransfer start_request(engine::HttpRequest request) {
    engine::Engine* engine = engine::Engine::current_or_null();
    engine::HttpClient* client = engine ? engine->service<engine::HttpClient>() : nullptr;
    // The caller still gets a transfer, so its usual check of the response error covers this case
    // too.
    if (!client) return engine::HttpTransfer::failed("no HTTP client attached to the engine");
    return client->send(std::move(request));
}

} // namespace app
