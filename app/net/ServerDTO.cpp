/*
 * Converts a finished HTTP exchange into the record handed to request callbacks, by copying or by
 * taking over its contents.
 */
#include "app/net/ServerDTO.h"

#include "engine/http/HttpExchange.h"

#include <algorithm>
#include <limits>

namespace app {

namespace {

std::optional<std::string> error_of(const engine::HttpResponse& exchange) {
    // An empty error text becomes an absent one, so callers can test for presence.
    return exchange.error.empty() ? std::nullopt : std::optional<std::string>(exchange.error);
}

std::int32_t count_of(const engine::HttpResponse& exchange) {
    // Capped before narrowing: 3000000000 bytes are reported as 2147483647 rather than wrapping to
    // a negative count.
    return static_cast<std::int32_t>(std::min<std::int64_t>(exchange.bytes_downloaded, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

ServerDTO::ServerDTO(const engine::HttpResponse& exchange)
    : response_bytes(exchange.body), response_text(exchange.text), response_error(error_of(exchange)),
      response_bytesDownloaded(count_of(exchange)) {}

// Only body and text are moved from; the error and the count are read from other members, which
// are still intact.
ServerDTO::ServerDTO(engine::HttpResponse&& exchange)
    : response_bytes(std::move(exchange.body)), response_text(std::move(exchange.text)), response_error(error_of(exchange)),
      response_bytesDownloaded(count_of(exchange)) {}

void ServerDTO::copy(const ServerDTO& object_to_copy) {
    response_text = object_to_copy.response_text;
    response_error = object_to_copy.response_error;
    response_bytesDownloaded = object_to_copy.response_bytesDownloaded;
    response_bytes = object_to_copy.response_bytes;  // a deep copy of the vector, or absent
}

} // namespace app
