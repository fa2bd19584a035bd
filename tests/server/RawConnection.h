#pragma once
// A connection to the server on loopback that sends whatever bytes a test wants, over TLS or
// plain TCP, from a chosen local address (any of 127.0.0.0/8): for the clients no HTTP library
// would be, slow ones, malformed ones, many from one address.
#include <openssl/ssl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class RawConnection {
public:
    // Connects to 127.0.0.1:port from `from`; with `tls`, also runs the handshake (the
    // certificate is not checked: these tests are about framing, not trust).
    [[nodiscard]] static std::optional<RawConnection> open(int port, const std::string& from = "127.0.0.1", bool tls = true);
    RawConnection(RawConnection&& other) noexcept;
    RawConnection& operator=(RawConnection&&) = delete;
    ~RawConnection();

    bool send(std::string_view bytes);
    // What arrives until the server closes the connection or the time is up; `closed` tells which.
    std::string read_until_closed(std::chrono::milliseconds limit, bool* closed = nullptr);
    // True when the server closed the connection within the time.
    bool closed_within(std::chrono::milliseconds limit);

private:
    RawConnection(int fd, SSL_CTX* context, SSL* ssl) : m_fd(fd), m_context(context), m_ssl(ssl) {}

    int m_fd { -1 };
    SSL_CTX* m_context { nullptr };
    SSL* m_ssl { nullptr };
};
