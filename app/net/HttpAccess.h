#pragma once
// The app's way to the engine's HTTP client: header maps to request headers, and a request
// started on the current engine's client (finished at once with an error when there is none).

#include "app/net/OrderedMap.h"
#include "engine/http/HttpClient.h"

#include <vector>

namespace app {

std::vector<engine::HttpHeader> to_request_headers(const OrderedMap& headers);

engine::HttpTransfer start_request(engine::HttpRequest request);

} // namespace app
