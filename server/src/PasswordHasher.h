#pragma once
// Password hashing with argon2id (libsodium's crypto_pwhash_str). Each hash holds its own
// salt and cost. Hashing takes tens of milliseconds and 64 MiB, so at most a few run at once:
// callers beyond that wait for a slot instead of exhausting memory under load.
#include "Failure.h"

#include <expected>
#include <semaphore>
#include <string>
#include <string_view>

class PasswordHasher {
public:
    // At most `concurrent` hashes at once (64 MiB each); by default one per two cores, two to four: beyond that the page faults of fresh 64 MiB buffers slow every thread.
    explicit PasswordHasher(int concurrent = default_concurrency()) : m_slots(concurrent) {}

    [[nodiscard]] std::expected<std::string, Failure> hash(std::string_view password);
    [[nodiscard]] bool verify(const std::string& stored_hash, std::string_view password);
    // Spends the time of one verification without a stored hash, so that an unknown user name
    // takes as long to refuse as a wrong password.
    void verify_nothing(std::string_view password);

private:
    static int default_concurrency();

    std::counting_semaphore<64> m_slots;
};
