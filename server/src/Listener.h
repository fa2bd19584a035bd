#pragma once
// The listening side of the HTTPS service: accepts TCP connections, runs their TLS handshake and
// reads each request head and body on one event-driven thread, and hands a worker only a request
// that has arrived whole. A client that sends slowly, or not at all, therefore holds a file
// descriptor and a few kilobytes, never a worker. Every connection has one deadline for its TLS
// handshake plus its first request, and one per later request from its first byte on; each
// client address may hold a bounded number of connections, the excess being closed at once.
// The requests themselves are answered by the RequestRouter (the HTTP library's routing).
//   bind()  ->  port()  ->  run() on a thread of the caller's  ->  stop() from any thread, at any time
#include "Certificates.h"
#include "Failure.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>

struct ConnectionLimits {
    std::chrono::milliseconds request_deadline { 10'000 };  // TLS handshake and whole request
    int per_address { 32 };                                 // open connections of one client address
    std::chrono::milliseconds keep_alive { 5'000 };         // idle time between requests
    std::chrono::milliseconds answer_time { 60'000 };       // writing one whole answer
    // Sign-ins may hold up to 128 of them waiting (64 for a hashing slot, 64 for a place under an
    // address's failure limit); the rest are always free for every other request.
    int workers { 192 };
    std::size_t max_body { 8 * 1024 };
    std::size_t max_head { 16 * 1024 };
    int requests_per_connection { 1000 };
};

// The routes and handlers: an httplib::Server that answers one request read from a stream.
class RequestRouter : public httplib::Server {
public:
    // Answers the request at the start of the stream; false when nothing could be read or written.
    bool answer_one(httplib::Stream& stream, bool close_after, bool& client_closes) {
        return process_request(stream, close_after, client_closes, nullptr);
    }
};

class Listener {
public:
    // Loads the certificate and binds host:port (port 0 picks a free one).
    [[nodiscard]] static std::expected<std::unique_ptr<Listener>, Failure> bind(const TlsFiles& tls, const std::string& host, int port,
                                                                                ConnectionLimits limits, RequestRouter& router);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    [[nodiscard]] int port() const { return m_port; }
    // Serves until stop(); returns at once when stop() came first. False when the socket failed.
    bool run();
    // Ends run(): answers in progress are finished, idle and half-read connections closed.
    void stop();

private:
    struct Loop;
    Listener(ConnectionLimits limits, RequestRouter& router);

    ConnectionLimits m_limits;
    RequestRouter& m_router;
    std::unique_ptr<Loop> m_loop;
    int m_port { 0 };
    std::atomic<bool> m_stopping { false };
};
