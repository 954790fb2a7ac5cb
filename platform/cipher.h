// Cryptographic primitives over OpenSSL's libcrypto: AES-256 in CBC mode with
// PKCS#7 padding, PBKDF2-HMAC-SHA256 key stretching, HMAC-SHA256, random
// bytes from the system's generator, and a comparison that takes the same
// time whatever the bytes.
//
//   Aes256Cbc            encrypt or decrypt with a 32-byte key and a 16-byte vector
//   Pbkdf2HmacSha256     key material from a pass phrase and a salt
//   HmacSha256           a 32-byte message authentication code
//   RandomBytes          bytes from OpenSSL's seeded generator
//   ConstantTimeEqual    equality of two byte strings of the same length
//   SecureWipe           clears key material the compiler may not skip
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace lexiscope::platform {

inline constexpr size_t kAes256KeyBytes = 32;
inline constexpr size_t kAesBlockBytes = 16;
inline constexpr size_t kHmacSha256Bytes = 32;

enum class CipherDirection { kEncrypt, kDecrypt };

// AES-256-CBC with PKCS#7 padding. `key` must be 32 bytes and `iv` 16;
// nullopt for other sizes or when the cipher fails (for decryption: input not
// a whole number of blocks, or padding that does not check).
std::optional<std::vector<uint8_t>> Aes256Cbc(CipherDirection direction, std::span<const uint8_t> key,
                                              std::span<const uint8_t> iv, std::span<const uint8_t> data);

// `length` bytes of PBKDF2 with HMAC-SHA256 over the pass phrase and salt;
// nullopt when `iterations` or `length` is 0 or the library fails.
std::optional<std::vector<uint8_t>> Pbkdf2HmacSha256(std::string_view passphrase, std::span<const uint8_t> salt,
                                                     uint32_t iterations, size_t length);

// HMAC-SHA256 of `data` under `key`; nullopt when the library fails.
std::optional<std::vector<uint8_t>> HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data);

// `count` random bytes; nullopt when the generator cannot be seeded.
std::optional<std::vector<uint8_t>> RandomBytes(size_t count);

// True when both have the same length and bytes; the time depends on the length only.
bool ConstantTimeEqual(std::span<const uint8_t> a, std::span<const uint8_t> b);

// Overwrites the bytes with zeros.
void SecureWipe(std::vector<uint8_t>& bytes);

}  // namespace lexiscope::platform
