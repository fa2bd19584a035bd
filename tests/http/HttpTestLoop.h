#pragma once
// Runs a test engine's frames, idling in its HTTP client between them, until a condition holds.

#include "engine/core/testing.h"
#include "engine/http/HttpClient.h"

#include <chrono>
#include <functional>

namespace testing_tls {

// False when limit_seconds of real time passed first.
inline bool run_until(engine::testing::TestEngine& env, const std::function<bool()>& done, double limit_seconds = 15.0) {
    const auto start = std::chrono::steady_clock::now();
    engine::HttpClient* http = env.engine().service<engine::HttpClient>();
    while (!done()) {
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > limit_seconds) return false;
        env.frames(1);
        if (http && !done()) http->wait(0.01);
    }
    return true;
}

} // namespace testing_tls
