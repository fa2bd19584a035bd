#pragma once
// Counts failures per client address in a sliding window; an address with `limit` failures
// inside the last `window_seconds` is refused until the oldest of them has aged out.
// Attempts whose outcome takes time (a password hash) reserve their place first: the places
// still being judged count with the failures, so that however many attempts arrive at once,
// no more than the limit can fail. Thread-safe; state lives in memory only.
#include "Clock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

class RateLimiter {
public:
    enum class Reservation { granted, limited, busy };

    RateLimiter(const Clock& clock, int limit, std::int64_t window_seconds)
        : m_clock(clock), m_limit(limit), m_window(window_seconds) {}

    // True while the address may still try.
    [[nodiscard]] bool allows(const std::string& address);
    void record_failure(const std::string& address);

    // Checks and counts in one step. granted: the attempt holds a place until settle().
    // limited: the address has used up its failures. busy: every place left is held by attempts
    // still being judged, and none was given back within `wait` (or too many wait already).
    [[nodiscard]] Reservation reserve(const std::string& address, std::chrono::milliseconds wait);
    // The end of a granted attempt: a failure stays in the window, anything else gives the place back.
    void settle(const std::string& address, bool failed);

private:
    struct Entry {
        std::deque<std::int64_t> failures;
        int pending { 0 };  // granted and not settled
    };

    void forget_old(std::deque<std::int64_t>& times, std::int64_t now) const;
    void forget_old_addresses(std::int64_t now);

    static constexpr int most_waiting = 64;

    const Clock& m_clock;
    int m_limit;
    std::int64_t m_window;
    std::mutex m_mutex;
    std::condition_variable m_settled;
    int m_waiting { 0 };
    std::unordered_map<std::string, Entry> m_entries;
};
