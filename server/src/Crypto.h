#pragma once
// Random identifiers and hashes on libsodium. Everything random comes from its CSPRNG.
//   init_crypto            once, before any other call (idempotent, thread-safe)
//   random_hex             session ids, remember-me tokens, admin keys
//   random_share_code      six upper-case letters and digits
//   sha256_hex             the stored form of session ids and remember-me tokens
//   same_secret            constant-time comparison of a sent secret with the expected one
#include <cstddef>
#include <string>
#include <string_view>

[[nodiscard]] bool init_crypto();
[[nodiscard]] std::string random_hex(std::size_t bytes);
[[nodiscard]] std::string random_share_code();
[[nodiscard]] std::string sha256_hex(std::string_view text);
[[nodiscard]] bool same_secret(std::string_view sent, std::string_view expected);
[[nodiscard]] std::string base64(std::string_view bytes);
