#pragma once
// How long sessions and remember-me tokens live, and how many failures an address may make.
#include <cstdint>

struct AuthPolicy {
    std::int64_t session_idle_seconds { 30 * 60 };       // a session unused this long is gone
    std::int64_t session_max_seconds { 12 * 60 * 60 };   // and none lives longer than this
    std::int64_t token_lifetime_seconds { 60 * 24 * 60 * 60 };
    std::int64_t token_grace_seconds { 60 };             // a rotated token still works this long
    int sign_in_failures { 10 };                         // per address and window
    int unknown_codes { 20 };                            // per address and window
    std::int64_t limit_window_seconds { 10 * 60 };
};
