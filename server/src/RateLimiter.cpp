#include "RateLimiter.h"

bool RateLimiter::allows(const std::string& address) {
    std::lock_guard lock(m_mutex);
    auto found = m_failures.find(address);
    if (found == m_failures.end()) return true;
    forget_old(found->second, m_clock.now());
    if (found->second.empty()) {
        m_failures.erase(found);
        return true;
    }
    return static_cast<int>(found->second.size()) < m_limit;
}

void RateLimiter::record_failure(const std::string& address) {
    std::lock_guard lock(m_mutex);
    const std::int64_t now = m_clock.now();
    forget_old_addresses(now);
    std::deque<std::int64_t>& times = m_failures[address];
    forget_old(times, now);
    times.push_back(now);
    while (static_cast<int>(times.size()) > m_limit) times.pop_front();
}

bool RateLimiter::reserve(const std::string& address) {
    std::lock_guard lock(m_mutex);
    const std::int64_t now = m_clock.now();
    forget_old_addresses(now);
    std::deque<std::int64_t>& times = m_failures[address];
    forget_old(times, now);
    if (static_cast<int>(times.size()) >= m_limit) return false;
    times.push_back(now);
    return true;
}

void RateLimiter::release(const std::string& address) {
    std::lock_guard lock(m_mutex);
    auto found = m_failures.find(address);
    if (found == m_failures.end() || found->second.empty()) return;
    found->second.pop_back();
    if (found->second.empty()) m_failures.erase(found);
}

void RateLimiter::forget_old_addresses(std::int64_t now) {
    // Bound the memory a flood of addresses can take: drop the addresses whose failures aged out.
    if (m_failures.size() <= 10000) return;
    for (auto it = m_failures.begin(); it != m_failures.end();) {
        forget_old(it->second, now);
        it = it->second.empty() ? m_failures.erase(it) : std::next(it);
    }
}

void RateLimiter::forget_old(std::deque<std::int64_t>& times, std::int64_t now) const {
    while (!times.empty() && times.front() <= now - m_window) times.pop_front();
}
