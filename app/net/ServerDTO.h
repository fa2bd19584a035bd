#pragma once
// The result of one server request: body bytes and text, error text, bytes received. Handed to a
// request's callback, which owns it from then on.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {
struct HttpResponse;
}

namespace app {

class ServerDTO {
public:
    using ByteArray = std::vector<std::uint8_t>;

    // Everything absent, count 0: a record for a task to fill.
    ServerDTO() = default;
    // From a finished exchange: bytes, bytes received, error (absent below 400), text.
    explicit ServerDTO(const engine::HttpResponse& exchange);
    // The same from an exchange given up: its body and text are taken over, not copied.
    explicit ServerDTO(engine::HttpResponse&& exchange);
    // Takes over text, error and count, and a copy of the bytes (absent stays absent).
    void copy(const ServerDTO& object_to_copy);

    // Readable and writable: `dto.Text() = "..."`.
    std::optional<ByteArray>& Bytes() { return response_bytes; }
    const std::optional<ByteArray>& Bytes() const { return response_bytes; }
    std::optional<std::string>& Text() { return response_text; }
    const std::optional<std::string>& Text() const { return response_text; }
    std::optional<std::string>& Error() { return response_error; }
    const std::optional<std::string>& Error() const { return response_error; }
    std::int32_t& BytesDownlaoded() { return response_bytesDownloaded; }
    std::int32_t BytesDownlaoded() const { return response_bytesDownloaded; }

    // Text or "" when absent; Error or "" when absent: what most callers compare against.
    std::string text_or_empty() const { return response_text.value_or(std::string()); }
    std::string error_or_empty() const { return response_error.value_or(std::string()); }

private:
    std::optional<ByteArray> response_bytes;
    std::optional<std::string> response_text;
    std::optional<std::string> response_error;
    std::int32_t response_bytesDownloaded { 0 };
};

} // namespace app
