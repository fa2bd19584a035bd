/*
 * Wraps libsodium for random text, hashes, encodings and a secret comparison. The encoders end
 * their output with a NUL, so each buffer gets room for it and is trimmed by one before it is
 * returned.
 */
#include "Crypto.h"

#include <sodium.h>

#include <array>

// sodium_init gives 0 the first time, 1 when it already ran and -1 on failure, so a repeated call
// still counts as success.
bool init_crypto() { return sodium_init() >= 0; }

std::string random_hex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    // Two digits per byte plus the NUL: 4 bytes need a buffer of 9 and give 8 characters.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    hex.pop_back();
    return hex;
}

std::string random_share_code() {
    // No 0/O or 1/I: codes are read aloud and typed by hand.
    static constexpr std::string_view alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string code(6, '\0');
    // randombytes_uniform draws without modulo bias.
    for (char& c : code) c = alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
    return code;
}

std::string sha256_hex(std::string_view text) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::string hex(digest.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    hex.pop_back();
    return hex;
}

bool same_secret(std::string_view sent, std::string_view expected) {
    // sodium_memcmp takes one length for both sides, so the sizes must match first. An empty
    // expected value matches nothing, not even an empty sent one.
    if (sent.size() != expected.size() || expected.empty()) return false;
    return sodium_memcmp(sent.data(), expected.data(), expected.size()) == 0;
}

std::string base64(std::string_view bytes) {
    const std::size_t size = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string out(size, '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(size - 1);
    return out;
}
