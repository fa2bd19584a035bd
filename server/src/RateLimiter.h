#pragma once
// Counts failures per client address in a sliding window; an address with `limit` failures
// inside the last `window_seconds` is refused until the oldest of them has aged out.
// Thread-safe; state lives in memory only.
#include "Clock.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

class RateLimiter {
public:
    RateLimiter(const Clock& clock, int limit, std::int64_t window_seconds)
        : m_clock(clock), m_limit(limit), m_window(window_seconds) {}

    // True while the address may still try.
    [[nodiscard]] bool allows(const std::string& address);
    void record_failure(const std::string& address);
    // Checks and counts in one step: takes a place for an attempt while the address has one
    // left, so that however many attempts arrive at once, at most `limit` proceed per window.
    [[nodiscard]] bool reserve(const std::string& address);
    // Gives back a place taken by reserve() for an attempt that did not fail.
    void release(const std::string& address);

private:
    void forget_old(std::deque<std::int64_t>& times, std::int64_t now) const;
    void forget_old_addresses(std::int64_t now);

    const Clock& m_clock;
    int m_limit;
    std::int64_t m_window;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::deque<std::int64_t>> m_failures;
};
