/*
 * Opens a loopback socket, optionally wraps it in TLS, and moves raw bytes through it. Sending and
 * reading choose between OpenSSL and the plain socket by whether m_ssl is set. The object owns the
 * descriptor and both OpenSSL objects, and ownership can move but not be copied.
 */
#include "RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

std::optional<RawConnection> RawConnection::open(int port, const std::string& from, bool tls) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in local {};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote {};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    timeval timeout { 10, 0 };
    // Blocking calls, the handshake included, give up after 10 seconds without progress, so a
    // silent server cannot hang a test.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // The local port stays 0, so the system picks a free one and only the address is fixed.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    // From here the object owns the descriptor, so a failed handshake below releases everything
    // through the destructor.
    RawConnection connection(fd, nullptr, nullptr);
    if (!tls) return connection;
    connection.m_context = SSL_CTX_new(TLS_client_method());
    connection.m_ssl = connection.m_context ? SSL_new(connection.m_context) : nullptr;
    if (!connection.m_ssl || SSL_set_fd(connection.m_ssl, fd) != 1 || SSL_connect(connection.m_ssl) != 1) return std::nullopt;
    return connection;
}

// The source is left with -1 and nulls, so its destructor frees nothing twice.
RawConnection::RawConnection(RawConnection&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_context(std::exchange(other.m_context, nullptr)), m_ssl(std::exchange(other.m_ssl, nullptr)) {}

RawConnection::~RawConnection() {
    if (m_ssl) SSL_free(m_ssl);
    if (m_context) SSL_CTX_free(m_context);
    if (m_fd >= 0) ::close(m_fd);
}

bool RawConnection::send(std::string_view bytes) {
    if (m_ssl) return SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    // Without this flag, writing to a closed connection would raise SIGPIPE and end the test
    // process.
    return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::string RawConnection::read_until_closed(std::chrono::milliseconds limit, bool* closed) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::string got;
    if (closed) *closed = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return got;
        // Bytes OpenSSL has already decrypted are invisible to poll, so they are read without
        // waiting.
        if (!(m_ssl && SSL_pending(m_ssl) > 0)) {
            pollfd readable { m_fd, POLLIN, 0 };
            if (poll(&readable, 1, static_cast<int>(left)) <= 0) continue;
        }
        char buffer[4096];
        const int n = m_ssl ? SSL_read(m_ssl, buffer, sizeof buffer) : static_cast<int>(::recv(m_fd, buffer, sizeof buffer, 0));
        if (n <= 0) {
            if (closed) *closed = true;
            return got;
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

bool RawConnection::closed_within(std::chrono::milliseconds limit) {
    bool closed = false;
    (void)read_until_closed(limit, &closed);
    return closed;
}
