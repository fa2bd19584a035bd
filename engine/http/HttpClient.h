#pragma once
// The engine's HTTP client: GET and form posts over HTTPS on libcurl's multi interface, moved
// forward once per frame from the engine loop. Owned by the engine as a service (attach_http).
//
// Index: HttpSettings | HttpTransfer (one request in flight) | HttpClient | attach_http
//
// TLS is always verified, against settings.ca_file when set, else the system's CAs. Every
// exchange speaks HTTP/1.1, follows no redirect and is retried never; a peer that stops
// answering ends the transfer with an error through the connect timeout and the low-speed limit.

#include "engine/core/Task.h"
#include "engine/http/HttpExchange.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace engine {

class Engine;

struct HttpSettings {
    std::filesystem::path ca_file;          // trusted CAs (PEM); empty: the system's
    long connect_timeout_seconds { 20 };    // TCP connect plus TLS handshake
    long low_speed_limit_bytes { 1 };       // a transfer slower than this many bytes per second ...
    long low_speed_time_seconds { 60 };     // ... for this many seconds fails
};

// A request in flight. Move-only; dropping it before it finished cancels the transfer, so a
// task that is cancelled takes its request with it.
class HttpTransfer {
public:
    struct State;

    HttpTransfer() = default;
    explicit HttpTransfer(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    // A transfer that never started: finished at once with this error text.
    static HttpTransfer failed(std::string error);
    HttpTransfer(HttpTransfer&&) noexcept = default;
    HttpTransfer& operator=(HttpTransfer&& other) noexcept;
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;
    ~HttpTransfer();

    bool finished() const;
    // Fired once when the exchange has finished, successfully or not: `co_await wait_signal(...)`.
    Signal finished_signal() const;
    // The outcome; complete once finished() is true.
    const HttpResponse& response() const;
    // The outcome handed over whole, without copying the body; response() keeps only `finished`.
    HttpResponse take_response();

private:
    void cancel();
    std::shared_ptr<State> m_state;
};

class HttpClient {
public:
    explicit HttpClient(HttpSettings settings = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts a request. A request that cannot be started finishes at once with its error.
    HttpTransfer send(HttpRequest request);
    // Once per frame: moves every transfer forward and finishes (and signals) the ended ones.
    // Returns how many finished.
    std::size_t poll();
    // Blocks until a transfer has news or max_seconds have passed (the headless idle wait).
    void wait(double max_seconds);

    std::size_t in_flight() const;
    const HttpSettings& settings() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Makes an HttpClient the engine's HTTP service: polled in FramePhase::Input, and the headless
// loop idles in it. Call once, before the first scene loads.
HttpClient& attach_http(Engine& engine, HttpSettings settings);

} // namespace engine
