// AES-256 encryption of byte strings: the bare cipher (CBC mode, PKCS#7
// padding, a 32-byte key) and sealing with a pass phrase, plus the
// initialisation vectors the callers pass around.
//
//   KDAES256::cryptDataWithOperation      the bare cipher
//   KDAES256::AES256EncryptDataWithKey,   seal and open with a pass phrase, with a
//   KDAES256::AES256DecryptDataWithKey    vector of the caller's or a fresh random one
//   KDAES256::generateInitializationVector, setShareInitializationVector, shareInitializationVector
//
// Notes on the pass-phrase form:
//  1. A pass phrase is not a key: the two 32-byte keys (one for AES, one for
//     HMAC-SHA256) are stretched from the whole phrase with PBKDF2-HMAC-SHA256
//     over a random 16-byte salt, kKeyIterations rounds. The salt is stored
//     in front of the sealed bytes, so the same data and phrase never seal to
//     the same bytes twice.
//  2. Without a vector of the caller's a fresh random one is made and stored
//     after the salt. A vector of the caller's is not stored: the caller
//     passes it again to open.
//  3. The sealed bytes end with an HMAC-SHA256 tag over the layout, salt,
//     vector and cipher text; opening checks it (in constant time) before
//     anything is decrypted, so a wrong phrase, a wrong vector or a changed
//     byte is refused rather than decrypted into garbage.
//
//   with a caller's vector:  salt(16) | cipher text | tag(32)
//   without:                 salt(16) | vector(16) | cipher text | tag(32)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lexiscope::foundation {

struct KDAES256 {
    using Bytes = std::vector<uint8_t>;

    static constexpr int kOperationEncrypt = 0;
    static constexpr int kOperationDecrypt = 1;
    static constexpr size_t kKeyBytes = 32;
    static constexpr size_t kVectorBytes = 16;
    static constexpr size_t kSaltBytes = 16;
    static constexpr size_t kTagBytes = 32;
    // PBKDF2-HMAC-SHA256 rounds for a pass phrase.
    static constexpr uint32_t kKeyIterations = 600000;

    // AES-256-CBC with PKCS#7 padding: operation 0 encrypts, 1 decrypts.
    // `key` is 32 bytes; the vector is the first 16 bytes of
    // `initializationVector`. nullopt for another operation, a key of another
    // size, a vector shorter than 16 bytes, or when the cipher fails.
    static std::optional<Bytes> cryptDataWithOperation(const Bytes& data, int operation, const Bytes& key,
                                                       const Bytes& initializationVector);

    // Seals `data` with the pass phrase and the first 16 bytes of the caller's
    // vector / a random vector. nullopt for an empty phrase, a vector shorter
    // than 16 bytes or a failure of the library.
    static std::optional<Bytes> AES256EncryptDataWithKey(const Bytes& data, const std::string& key,
                                                         const Bytes& initializationVector);
    static std::optional<Bytes> AES256EncryptDataWithKey(const Bytes& data, const std::string& key);
    // Opens what the matching call sealed; nullopt when the phrase, the vector
    // or any byte does not match, or the bytes are too short to be sealed data.
    static std::optional<Bytes> AES256DecryptDataWithKey(const Bytes& data, const std::string& key,
                                                         const Bytes& initializationVector);
    static std::optional<Bytes> AES256DecryptDataWithKey(const Bytes& data, const std::string& key);

    // 16 bytes from OpenSSL's random generator; nullopt when it cannot run.
    static std::optional<Bytes> generateInitializationVector();
    // One process-wide vector, kept until replaced (nullopt clears it).
    static void setShareInitializationVector(std::optional<Bytes> vector);
    static std::optional<Bytes> shareInitializationVector();

    // The AES key followed by the HMAC key (64 bytes) stretched from a pass
    // phrase and salt; nullopt for an empty phrase.
    static std::optional<Bytes> deriveKeys(const std::string& key, const Bytes& salt, uint32_t iterations);
};

}  // namespace lexiscope::foundation
