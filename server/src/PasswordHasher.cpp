/*
 * Computes and checks argon2id hashes behind two limits. admit counts a request into a bounded
 * queue until its Admission is destroyed; the hashing methods then block for a semaphore slot.
 * They do not check for an Admission, so the caller must hold one for the queue limit to apply.
 */
#include "PasswordHasher.h"

#include <sodium.h>

#include <algorithm>
#include <thread>

namespace {

// Not copyable, since a copy would release a slot it had not acquired.
class Slot {
public:
    explicit Slot(std::counting_semaphore<64>& slots) : m_slots(slots) { m_slots.acquire(); }
    ~Slot() { m_slots.release(); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

private:
    std::counting_semaphore<64>& m_slots;
};

} // namespace

int PasswordHasher::default_concurrency() {
    const unsigned cores = std::thread::hardware_concurrency();
    // 8 cores give 4, 4 give 2, and 0, the answer when the count is unknown, also gives 2.
    return static_cast<int>(std::clamp(cores / 2, 2u, 4u));
}

std::optional<PasswordHasher::Admission> PasswordHasher::admit() {
    // Counting first and undoing it on refusal keeps two threads from both taking the last place.
    if (++m_admitted > m_queue_limit) {
        --m_admitted;
        return std::nullopt;
    }
    return Admission(m_admitted);
}

std::expected<std::string, Failure> PasswordHasher::hash(std::string_view password) {
    Slot slot(m_slots);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::unexpected(Failure{"password hashing ran out of memory"});
    return std::string(out);
}

bool PasswordHasher::verify(const std::string& stored_hash, std::string_view password) {
    Slot slot(m_slots);
    // The salt and cost are read from the stored hash, so hashes made with other limits still
    // verify.
    return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

void PasswordHasher::verify_nothing(std::string_view password) {
    Slot slot(m_slots);
    unsigned char out[32];
    unsigned char salt[crypto_pwhash_SALTBYTES] = {};
    // Only the time spent matters; the result, and whether memory ran short, do not.
    if (crypto_pwhash(out, sizeof out, password.data(), password.size(), salt, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                      crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return;
    sodium_memzero(out, sizeof out);
}
