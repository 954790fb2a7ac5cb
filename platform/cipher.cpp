// Cryptographic primitives over OpenSSL's libcrypto (EVP interfaces).
#include "platform/cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace lexiscope::platform {
namespace {

// Lets unique_ptr release the context on every return path; OpenSSL also clears the cipher state
// as it frees it.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

}  // namespace

// Encryption always adds padding: 20 bytes become 32, 16 bytes also become 32, and empty input
// becomes one block of 16. Decryption reverses this.
std::optional<std::vector<uint8_t>> Aes256Cbc(CipherDirection direction, std::span<const uint8_t> key,
                                              std::span<const uint8_t> iv, std::span<const uint8_t> data) {
    if (key.size() != kAes256KeyBytes || iv.size() != kAesBlockBytes) return std::nullopt;
    // EVP takes int lengths; leave room for the padding block.
    if (data.size() > size_t(INT_MAX) - kAesBlockBytes) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    if (!context) return std::nullopt;
    const int encrypt = direction == CipherDirection::kEncrypt ? 1 : 0;
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypt) != 1)
        return std::nullopt;
    // PKCS#7 padding is EVP's default; the output never exceeds input + one block.
    std::vector<uint8_t> out(data.size() + kAesBlockBytes);
    int written = 0;
    // Writes the blocks that are complete so far. When decrypting it holds back the last block,
    // since only the final call can check and remove the padding.
    if (EVP_CipherUpdate(context.get(), out.data(), &written, data.data(), int(data.size())) != 1) {
        SecureWipe(out);
        return std::nullopt;
    }
    int last = 0;
    if (EVP_CipherFinal_ex(context.get(), out.data() + written, &last) != 1) {
        // When decrypting, the buffer already holds plaintext at this point, so it is wiped before
        // it is freed.
        SecureWipe(out);
        return std::nullopt;
    }
    // `out` was sized for the largest case. Encrypting 20 bytes gives 16 from the update and 16
    // from the final call, so 36 shrinks to 32.
    out.resize(size_t(written) + size_t(last));
    return out;
}

std::optional<std::vector<uint8_t>> Pbkdf2HmacSha256(std::string_view passphrase, std::span<const uint8_t> salt,
                                                     uint32_t iterations, size_t length) {
    // OpenSSL takes these values as int, so larger ones are refused before the casts could change
    // them.
    if (iterations == 0 || length == 0 || iterations > uint32_t(INT_MAX) || length > size_t(INT_MAX) ||
        passphrase.size() > size_t(INT_MAX) || salt.size() > size_t(INT_MAX))
        return std::nullopt;
    std::vector<uint8_t> out(length);
    if (PKCS5_PBKDF2_HMAC(passphrase.data(), int(passphrase.size()), salt.data(), int(salt.size()), int(iterations),
                          EVP_sha256(), int(length), out.data()) != 1)
        return std::nullopt;
    return out;
}

std::optional<std::vector<uint8_t>> HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data) {
    // Only the key length is passed as an int; the data length is a size_t and needs no such
    // limit.
    if (key.size() > size_t(INT_MAX)) return std::nullopt;
    std::vector<uint8_t> out(kHmacSha256Bytes);
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), int(key.size()), data.data(), data.size(), out.data(), &length) ||
        length != kHmacSha256Bytes)
        return std::nullopt;
    return out;
}

std::optional<std::vector<uint8_t>> RandomBytes(size_t count) {
    if (count > size_t(INT_MAX)) return std::nullopt;
    std::vector<uint8_t> out(count);
    // A count of 0 skips the generator and returns an empty vector, which differs from nullopt.
    if (count && RAND_bytes(out.data(), int(count)) != 1) return std::nullopt;
    return out;
}

// Different lengths return at once, so the length is not hidden. CRYPTO_memcmp reads all bytes
// wherever the first difference lies, and its result tells only equal from unequal, not order.
bool ConstantTimeEqual(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    if (a.size() != b.size()) return false;
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Covers size() bytes and leaves the size unchanged, so it has to run before a vector is shrunk.
// OPENSSL_cleanse is used because a plain memset before a free may be optimised away.
void SecureWipe(std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

}  // namespace lexiscope::platform
