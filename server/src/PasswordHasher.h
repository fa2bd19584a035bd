#pragma once
// Password hashing with argon2id (libsodium's crypto_pwhash_str). Each hash holds its own
// salt and cost. Hashing takes tens of milliseconds and 64 MiB, so at most a few run at once:
// callers beyond that wait for a slot instead of exhausting memory under load.
#include "Failure.h"

#include <atomic>
#include <expected>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <utility>

class PasswordHasher {
public:
    // A place in the hashing queue, held by a request for as long as it hashes or waits to.
    class Admission {
    public:
        explicit Admission(std::atomic<int>& admitted) : m_admitted(&admitted) {}
        Admission(Admission&& other) noexcept : m_admitted(std::exchange(other.m_admitted, nullptr)) {}
        Admission& operator=(Admission&&) = delete;
        ~Admission() {
            if (m_admitted) --*m_admitted;
        }

    private:
        std::atomic<int>* m_admitted;
    };

    // At most `concurrent` hashes at once (64 MiB each); by default one per two cores, two to four: beyond that the page faults of fresh 64 MiB buffers slow every thread.
    explicit PasswordHasher(int concurrent = default_concurrency()) : m_slots(concurrent), m_queue_limit(concurrent + waiting_limit) {}

    // A place in the queue, or nothing when it is full: a request worker then answers at once
    // instead of waiting behind the hashes of others.
    [[nodiscard]] std::optional<Admission> admit();

    [[nodiscard]] std::expected<std::string, Failure> hash(std::string_view password);
    [[nodiscard]] bool verify(const std::string& stored_hash, std::string_view password);
    // Spends the time of one verification without a stored hash, so that an unknown user name
    // takes as long to refuse as a wrong password.
    void verify_nothing(std::string_view password);

private:
    static int default_concurrency();
    // Enough for a few dozen devices signing in at once; far fewer than the request workers.
    static constexpr int waiting_limit = 60;

    std::counting_semaphore<64> m_slots;
    int m_queue_limit;
    std::atomic<int> m_admitted { 0 };
};
