#include "app/net/ServerDTO.h"

#include "engine/http/HttpExchange.h"

#include <algorithm>
#include <limits>

namespace app {

ServerDTO::ServerDTO(const engine::HttpResponse& exchange)
    : response_bytes(ByteArray(exchange.body.begin(), exchange.body.end())),
      response_text(exchange.text),
      response_error(exchange.error.empty() ? std::nullopt : std::optional<std::string>(exchange.error)),
      response_bytesDownloaded(static_cast<std::int32_t>(
          std::min<std::int64_t>(exchange.bytes_downloaded, std::numeric_limits<std::int32_t>::max()))) {}

void ServerDTO::copy(const ServerDTO& object_to_copy) {
    response_text = object_to_copy.response_text;
    response_error = object_to_copy.response_error;
    response_bytesDownloaded = object_to_copy.response_bytesDownloaded;
    response_bytes = object_to_copy.response_bytes;  // a deep copy of the vector, or absent
}

} // namespace app
