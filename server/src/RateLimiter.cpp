/*
 * Keeps, per address, the times of recent failures and a count of attempts still pending. reserve
 * takes a place, and each granted one needs exactly one settle, or the place stays taken; allows
 * and record_failure serve callers that do not reserve. One mutex guards the map and the waiting
 * count. m_clock dates the failures, while steady_clock bounds the waiting.
 */
#include "RateLimiter.h"

bool RateLimiter::allows(const std::string& address) {
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(address);
    if (found == m_entries.end()) return true;
    forget_old(found->second.failures, m_clock.now());
    // An entry with pending attempts must stay, or their places would be forgotten.
    if (found->second.failures.empty() && found->second.pending == 0) {
        m_entries.erase(found);
        return true;
    }
    return static_cast<int>(found->second.failures.size()) < m_limit;
}

void RateLimiter::record_failure(const std::string& address) {
    std::lock_guard lock(m_mutex);
    const std::int64_t now = m_clock.now();
    forget_old_addresses(now);
    std::deque<std::int64_t>& times = m_entries[address].failures;
    forget_old(times, now);
    times.push_back(now);
    while (static_cast<int>(times.size()) > m_limit) times.pop_front();
}

RateLimiter::Reservation RateLimiter::reserve(const std::string& address, std::chrono::milliseconds wait) {
    std::unique_lock lock(m_mutex);
    const auto give_up = std::chrono::steady_clock::now() + wait;
    forget_old_addresses(m_clock.now());
    for (;;) {
        // Looked up again after every wait: other addresses may have been added meanwhile.
        Entry& entry = m_entries[address];
        forget_old(entry.failures, m_clock.now());
        const int failures = static_cast<int>(entry.failures.size());
        if (failures >= m_limit) return Reservation::limited;
        // With a limit of 5, 3 failures and 2 pending make 5, so the caller waits; if one pending
        // attempt succeeds, 3 + 1 leaves room.
        if (failures + entry.pending < m_limit) {
            ++entry.pending;
            return Reservation::granted;
        }
        if (m_waiting >= most_waiting) return Reservation::busy;
        ++m_waiting;
        // The mutex is released while waiting. A settle for any address wakes this caller, so the
        // loop judges the entry anew.
        const bool settled = m_settled.wait_until(lock, give_up) == std::cv_status::no_timeout;
        --m_waiting;
        if (!settled && std::chrono::steady_clock::now() >= give_up) return Reservation::busy;
    }
}

void RateLimiter::settle(const std::string& address, bool failed) {
    {
        std::lock_guard lock(m_mutex);
        Entry& entry = m_entries[address];
        if (entry.pending > 0) --entry.pending;
        if (failed) entry.failures.push_back(m_clock.now());
    }
    // All waiters share one condition variable, so waking just one could pick a caller for another
    // address.
    m_settled.notify_all();
}

void RateLimiter::forget_old_addresses(std::int64_t now) {
    // Bound the memory a flood of addresses can take: drop the addresses whose failures aged out.
    if (m_entries.size() <= 10000) return;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        forget_old(it->second.failures, now);
        it = it->second.failures.empty() && it->second.pending == 0 ? m_entries.erase(it) : std::next(it);
    }
}

// New times go to the back, so the oldest are dropped from the front until a recent one is met.
// With a window of 60, a failure at 100 is gone at 160.
void RateLimiter::forget_old(std::deque<std::int64_t>& times, std::int64_t now) const {
    while (!times.empty() && times.front() <= now - m_window) times.pop_front();
}
